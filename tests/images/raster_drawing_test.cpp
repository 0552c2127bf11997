#include <gtest/gtest.h>

#include <cmath>

#include "images/imgstore.h"
#include "tests/images/gif_test_support.h"

namespace {

constexpr unsigned char kInk = 0, kPaper = kWhiteIndex;

ImgStorePtr Paper(int rows, int cols) {
  ImgStorePtr raster = ImgStoreCreate(rows, cols, 8);
  std::fill(raster->pixels.begin(), raster->pixels.end(), kPaper);
  return raster;
}

std::vector<std::string> Picture(const ImgStore& raster) { return TextOf(raster, kInk, kPaper); }

int InkCount(const ImgStore& raster) {
  return static_cast<int>(std::count(raster.pixels.begin(), raster.pixels.end(), kInk));
}

// Where a pixel's centre lies against the ellipse inscribed in the 1-based box: below 1 inside.
double EllipseDistance(int x, int y, double x1, double y1, double x2, double y2) {
  double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  return std::hypot((x - cx) / rx, (y - cy) / ry);
}

}  // namespace

TEST(RasterDrawing, RectanglesTakeTheirCornersInAnyOrder) {
  ImgStorePtr a = Paper(6, 8), b = Paper(6, 8), c = Paper(6, 8);
  EXPECT_EQ(ImgStore_drawrect(a.get(), 2, 2, 6, 5, kInk), 1);
  EXPECT_EQ(ImgStore_drawrect(b.get(), 6, 5, 2, 2, kInk), 1);
  EXPECT_EQ(ImgStore_drawrect(c.get(), 2, 5, 6, 2, kInk), 1);
  std::vector<std::string> want = {
      "........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........",
  };
  EXPECT_EQ(Picture(*a), want);
  EXPECT_EQ(Picture(*b), want);
  EXPECT_EQ(Picture(*c), want);
  // Wholly outside on any side: nothing drawn, 0 reported; partly outside: clipped.
  for (auto box : {std::vector<int>{-5, 1, 0, 4}, {9, 1, 12, 4}, {1, -3, 4, 0}, {1, 7, 4, 9}}) {
    EXPECT_EQ(ImgStore_drawfillrect(a.get(), box[0], box[1], box[2], box[3], 3), 0);
    EXPECT_EQ(ImgStore_drawrect(a.get(), box[0], box[1], box[2], box[3], 3), 0);
  }
  EXPECT_EQ(Picture(*a), want);
  ImgStorePtr d = Paper(3, 4);
  EXPECT_EQ(ImgStore_drawfillrect(d.get(), -100, 2, 2, 100, kInk), 1);
  EXPECT_EQ(Picture(*d), (std::vector<std::string>{"....", "##..", "##.."}));
  EXPECT_EQ(ImgStore_drawpoint(d.get(), 5, 1, kInk), 0);
  EXPECT_EQ(ImgStore_drawpoint(d.get(), 4, 1, kInk), 1);
}

TEST(RasterDrawing, LinesAreConnected) {
  ImgStorePtr steep = Paper(10, 4);
  EXPECT_EQ(ImgStore_drawline(steep.get(), 1, 1, 4, 10, kInk), 1);
  // The rows skipped between two columns are drawn in the earlier column.
  EXPECT_EQ(Picture(*steep),
            (std::vector<std::string>{"#...", "#...", "#...", ".#..", ".#..", ".#..", "..#.", "..#.", "..#.", "...#"}));
  ImgStorePtr reversed = Paper(10, 4);
  ImgStore_drawline(reversed.get(), 4, 10, 1, 1, kInk);
  EXPECT_EQ(reversed->pixels, steep->pixels);
  ImgStorePtr shallow = Paper(3, 7);
  ImgStore_drawline(shallow.get(), 1, 3, 7, 1, kInk);
  EXPECT_EQ(Picture(*shallow), (std::vector<std::string>{".....##", "..###..", "##....."}));
  // A line from far outside draws only its visible part, quickly.
  ImgStorePtr far = Paper(4, 4);
  EXPECT_EQ(ImgStore_drawline(far.get(), -2000000000, -2000000000, 2000000000, 2000000000, kInk), 1);
  EXPECT_EQ(Picture(*far), (std::vector<std::string>{"#...", ".#..", "..#.", "...#"}));
  // A single point, or a run along a row or column.
  ImgStorePtr runs = Paper(3, 3);
  EXPECT_EQ(ImgStore_drawline(runs.get(), 9, 9, 9, 9, kInk), 0);
  ImgStore_drawline(runs.get(), 3, 1, 1, 1, kInk);
  ImgStore_drawline(runs.get(), 2, 3, 2, 2, kInk);
  EXPECT_EQ(Picture(*runs), (std::vector<std::string>{"###", ".#.", ".#."}));
}

TEST(RasterDrawing, OvalsCloseAndArcsRunThroughTheTop) {
  ImgStorePtr oval = Paper(16, 24);
  ImgStore_drawoval(oval.get(), 2, 2, 22, 14, kInk);
  // The outline lies on the ellipse.
  for (int y = 1; y <= 16; ++y)
    for (int x = 1; x <= 24; ++x)
      if (oval->at(x - 1, y - 1) == kInk) {
        EXPECT_NEAR(EllipseDistance(x, y, 2, 2, 22, 14), 1.0, 0.2) << x << "," << y;
      }
  // Closed: a fill from the centre in the outline's colour stays inside.
  ImgStore_fill(oval.get(), 12, 8, kInk);
  EXPECT_EQ(oval->at(0, 0), kPaper);
  EXPECT_EQ(oval->at(23, 15), kPaper);
  EXPECT_EQ(oval->at(11, 7), kInk);
  ImgStorePtr arc = Paper(16, 24);
  ImgStore_DrawArc(arc.get(), 2, 2, 22, 14, 350, 10, kInk);
  EXPECT_EQ(arc->at(11, 1), kInk);     // the top (12, 2)
  EXPECT_EQ(arc->at(11, 13), kPaper);  // not the bottom
  EXPECT_LT(InkCount(*arc), 8);        // a short arc, not the whole ellipse
}

TEST(RasterDrawing, FilledOvalsAndPiesAreFilledWhateverTheirSize) {
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {{2, 2, 22, 14}, {3, 3, 5, 5}, {1, 1, 3, 2}, {10, 8, 1, 1}};
  for (const Case& c : cases) {
    ImgStorePtr raster = Paper(16, 24);
    ImgStore_drawfilloval(raster.get(), c.x1, c.y1, c.x2, c.y2, kInk);
    double x1 = std::min(c.x1, c.x2), x2 = std::max(c.x1, c.x2), y1 = std::min(c.y1, c.y2), y2 = std::max(c.y1, c.y2);
    for (int y = 1; y <= 16; ++y)
      for (int x = 1; x <= 24; ++x) {
        double d = EllipseDistance(x, y, x1, y1, x2, y2);
        unsigned char p = raster->at(x - 1, y - 1);
        if (d < 0.7) {
          EXPECT_EQ(p, kInk) << c.x1 << "," << c.y1 << " at " << x << "," << y;
        } else if (d > 1.4 && x2 - x1 >= 6 && y2 - y1 >= 6) {
          EXPECT_EQ(p, kPaper) << c.x1 << "," << c.y1 << " at " << x << "," << y;
        }
      }
  }
  // A quarter pie from the top to the right: the upper right quarter only.
  ImgStorePtr pie = Paper(22, 22);
  ImgStore_DrawFillPie(pie.get(), 2, 2, 22, 22, 0, 90, kInk);
  EXPECT_EQ(pie->at(15, 6), kInk);
  EXPECT_EQ(pie->at(6, 15), kPaper);
  EXPECT_EQ(pie->at(6, 6), kPaper);
  EXPECT_EQ(pie->at(15, 15), kPaper);
  // The outline pie: both radii from the centre.
  ImgStorePtr outline = Paper(22, 22);
  ImgStore_DrawPie(outline.get(), 2, 2, 22, 22, 0, 90, kInk);
  EXPECT_EQ(outline->at(11, 6), kInk);   // on the radius going up
  EXPECT_EQ(outline->at(16, 11), kInk);  // on the radius going right
  EXPECT_EQ(outline->at(15, 6), kPaper);
}

TEST(RasterDrawing, RoundedRectangles) {
  ImgStorePtr round = Paper(9, 11);
  ImgStore_drawroundrect(round.get(), 1, 1, 11, 9, 3, kInk);
  std::vector<std::string> picture = Picture(*round);
  EXPECT_EQ(picture[0].substr(3, 5), "#####");
  EXPECT_EQ(picture[0][0], '.');  // the corner is cut
  EXPECT_EQ(picture[4][0], '#');  // the left edge
  EXPECT_EQ(picture[4][5], '.');
  ImgStorePtr filled = Paper(9, 11);
  ImgStore_drawfillroundrect(filled.get(), 1, 1, 11, 9, 3, kInk);
  EXPECT_EQ(Picture(*filled)[4], "###########");
  EXPECT_EQ(filled->at(0, 0), kPaper);
  EXPECT_EQ(filled->at(5, 1), kInk);
  // One pixel wide: the radius is cut to 0 and the plain rectangle is drawn.
  ImgStorePtr thin = Paper(5, 3), plain = Paper(5, 3);
  ImgStore_drawroundrect(thin.get(), 2, 1, 2, 5, 4, kInk);
  ImgStore_drawrect(plain.get(), 2, 1, 2, 5, kInk);
  EXPECT_EQ(thin->pixels, plain->pixels);
  ImgStorePtr zero = Paper(5, 5), box = Paper(5, 5);
  ImgStore_drawfillroundrect(zero.get(), 1, 1, 5, 5, 0, kInk);
  ImgStore_drawfillrect(box.get(), 1, 1, 5, 5, kInk);
  EXPECT_EQ(zero->pixels, box->pixels);
}

TEST(RasterDrawing, FloodFillStopsAtItsOwnColour) {
  ImgStorePtr raster = RasterOf({"0001", "0101", "1101", "0021"});
  ImgStorePtr before = ImgStore_copy(raster.get());
  // Every pixel 4-connected through pixels not of the colour, whatever colour they have.
  ImgStore_fill(raster.get(), 1, 1, 1);
  EXPECT_EQ(TextOf(*raster, 1, 0), (std::vector<std::string>{"####", "####", "####", "####"}));
  ImgStore_fill(before.get(), 4, 1, 1);  // the start pixel already has the fill colour
  ImgStore_fill(before.get(), 9, 9, 1);  // outside
  EXPECT_EQ(TextOf(*before, 1, 0), (std::vector<std::string>{"...#", ".#.#", "##.#", "..?#"}));
  ImgStorePtr pocket = RasterOf({"0001", "0101", "1111", "0001"});
  ImgStore_fill(pocket.get(), 1, 4, 1);  // bounded by the colour, diagonals do not connect
  EXPECT_EQ(TextOf(*pocket, 1, 0), (std::vector<std::string>{"...#", ".#.#", "####", "####"}));
  ImgStorePtr big = ImgStoreCreate(300, 300, 8);
  ImgStore_fill(big.get(), 150, 150, 7);
  EXPECT_EQ(std::count(big->pixels.begin(), big->pixels.end(), 7), 300 * 300);
}

TEST(RasterDrawing, CopiesSkipTransparentPixelsAndClip) {
  const unsigned char t = kTransparentIndex;
  ImgStorePtr source = RasterOf({"12", "34"});
  source->at(1, 1) = t;
  ImgStorePtr target = RasterOf({"000", "000", "000"});
  ImgStore_bitblt(target.get(), source.get(), 2, 2);
  EXPECT_EQ(target->pixels, (std::vector<unsigned char>{0, 0, 0, 0, 1, 2, 0, 3, 0}));
  ImgStore_bitblt(target.get(), source.get(), 0, 0);  // left of and above: the visible part
  EXPECT_EQ(target->pixels[0], 0);                    // source (2, 2) is transparent
  ImgStore_bitblt(target.get(), source.get(), 0, 3);
  EXPECT_EQ(target->pixels[6], 2);
  // Onto itself with an offset: the pixels from before the copy.
  ImgStorePtr self = RasterOf({"123", "456", "789"});
  ImgStore_bitblt(self.get(), self.get(), 2, 1);
  EXPECT_EQ(self->pixels, (std::vector<unsigned char>{1, 1, 2, 4, 4, 5, 7, 7, 8}));
  // Font copies draw ink in the colour asked for.
  ImgStorePtr glyph = RasterOf({"05"});
  ImgStorePtr page = RasterOf({"99"});
  ImgStore_fontbitblt(page.get(), glyph.get(), 1, 1, 3);
  EXPECT_EQ(page->pixels, (std::vector<unsigned char>{3, 5}));
  ImgStorePtr sub = ImgStore_getsubtable(self.get(), 2, 2, 4, 5);  // 2 wide, 3 high, past the end
  EXPECT_EQ(sub->pixels, (std::vector<unsigned char>{4, 5, 7, 8, 0, 0}));
}

TEST(RasterDrawing, ScaleAndClip) {
  ImgStorePtr source = RasterOf({"12", "34"});
  ImgStorePtr doubled = ImgStoreScale(source.get(), 0.5, 0.5, 4, 4);
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(doubled->pixels, (std::vector<unsigned char>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4, 3, 4, 4, 4}));
  ImgStorePtr empty = ImgStoreCreate(0, 0, 8);
  EXPECT_EQ(ImgStoreScale(empty.get(), 1, 1, 5, 5), nullptr);  // nothing to read from
  EXPECT_EQ(ImgStoreScale(source.get(), 1, 1, 65536, 1), nullptr);
  EXPECT_EQ(ImgStoreScale(source.get(), 1, 1, -1, 1), nullptr);
  ImgStore_clip(source.get(), 3, 1);
  EXPECT_EQ(source->pixels, (std::vector<unsigned char>{1, 2, kWhiteIndex}));
  EXPECT_EQ(source->rowbytes, 3);
}
