/*
 * Checks the fixed 256-entry colour table, the lookup from colour text to table index, and the
 * remapping of loaded GIFs onto that table. The remapping test builds small GIF files byte by
 * byte, reads them, translates them and compares the raster indexes, then writes and reloads each
 * one to see that a second translation changes nothing. Expected pixels are indexes into the fixed
 * table, so those cases depend on the entry order that the first test pins down.
 */
#include "images/palette.h"

#include <gtest/gtest.h>

#include <set>

#include "core/data.h"
#include "images/gif_file.h"
#include "images/gif_translate.h"
#include "images/le_fields.h"
#include "language/run.h"
#include "tests/images/gif_test_support.h"

namespace {

// The table is flat, three bytes to an entry, so entry 9 is read from bytes 27 to 29. Six hex
// digits and the terminator fit in the eight bytes.
std::string Rgb(int index) {
  char out[8];
  const auto& t = GlobalColorTable();
  std::snprintf(out, sizeof out, "%02X%02X%02X", t[3 * index], t[3 * index + 1], t[3 * index + 2]);
  return out;
}

int Closest(const std::string& text) {
  Data* d = DataCreateString(text);
  int index = ReturnClosestColor(d);
  DataFree(d);
  return index;
}

}  // namespace

// Blue runs up and down in turn, so neighbouring entries differ in one channel by one step of
// 0x33: entry 5 is 0000FF and entry 6 is 0033FF, not 003300.
TEST(Palette, WebCubeInSerpentineOrderThenBlack) {
  const char* first[] = {"000000", "000033", "000066", "000099", "0000CC", "0000FF",
                         "0033FF", "0033CC", "003399", "003366", "003333", "003300"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Rgb(i), first[i]) << i;
  const char* last[] = {"FF00FF", "FF00CC", "FF0099", "FF0066", "FF0033", "FF0000"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Rgb(210 + i), last[i]) << 210 + i;
  EXPECT_EQ(Rgb(185), "FFFFFF");
  for (int i = 216; i < 256; ++i) EXPECT_EQ(Rgb(i), "000000") << i;
  // Every colour of the cube appears exactly once.
  std::set<std::string> seen;
  for (int i = 0; i < 216; ++i) seen.insert(Rgb(i));
  EXPECT_EQ(seen.size(), 216u);
}

// Each channel goes to its nearest multiple of 0x33: 1A is 26, which is 25 from 51 but 26 from 0,
// so #1A1A1A gives 333333 at 61, while 19 (25) falls to 0. Wrong lengths give -1, but bad hex
// digits in a text of the right length give 0.
TEST(Palette, ColourArgumentsSelectTheNearestEntry) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"#ffffff", 185}, {"FFFFFF", 185}, {"#FFFFFF", 185}, {"transparent", 217}, {"TransParent", 217},
      {"#1A1A1A", 61},  {"#191919", 0},  {"#123456", 9},   {"#FF0000", 215},     {"#FFF", -1},
      {"12345", -1},    {"", -1},        {"##FFFFFF", -1}, {"#GG0000", 0},       {"1234567", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Closest(c.text), c.want) << c.text;
  Data* table = DataCreateText();
  DataPutIndex(table, 0, 1, "#FFFFFF");
  EXPECT_EQ(ReturnClosestColor(table), -1);
  DataFree(table);
  EXPECT_EQ(PaletteIndexText(9), "#003366");
  EXPECT_EQ(ReverseColorLookup(0, 51, 250), "#0033FF");
}

namespace {

// A file with a 4-entry global table (black, red, green, blue) and the given blocks.
std::string FourColourFile(const std::string& blocks) {
  std::string f = "GIF89a";
  // Flags 0x81 announce a global table of 4 entries, and the background is index 2, green. The
  // table text needs its explicit length because it contains zero bytes.
  PutU16(f, 4), PutU16(f, 1), PutU8(f, 0x81), PutU8(f, 2), PutU8(f, 0);
  f += std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
  return f + blocks + ";";
}

// One row, as wide as the pixel list. Flag 0x80 with zero size bits means a local table of exactly
// two entries, so a localtable argument must be 6 bytes long.
std::string ImageOf(const std::vector<unsigned char>& pixels, const std::string& localtable = "") {
  std::string b;
  PutU8(b, 0x2C), PutU16(b, 0), PutU16(b, 0), PutU16(b, static_cast<unsigned>(pixels.size())), PutU16(b, 1);
  PutU8(b, localtable.empty() ? 0 : 0x80), b += localtable, PutU8(b, 2);
  return b + GifEncodePixels(pixels.data(), pixels.size(), 2);
}

std::string ControlOf(bool transparent, int trclr) {
  std::string b = "\x21\xf9\x04";
  PutU8(b, transparent ? 1 : 0), PutU16(b, 0), PutU8(b, trclr), PutU8(b, 0);
  return b;
}

// Control blocks are skipped, so the result lines up with the images alone, in file order.
std::vector<std::vector<unsigned char>> Images(Data* gif) {
  std::vector<std::vector<unsigned char>> out;
  for (GIFExtensionPtr& slot : Gif(gif).extensions)
    if (auto* image = std::get_if<GIFIMDESC>(slot.get())) out.push_back(GifRaster(image)->pixels);
  return out;
}

}  // namespace

TEST(Palette, LoadedGifsAreRemappedOnce) {
  const unsigned char black = 0, red = 215, green = 35, blue = 5, t = kTransparentIndex;
  // The indexes above are written by hand; these two checks stop the test early if the table order
  // moves.
  ASSERT_EQ(Rgb(green), "00FF00");
  ASSERT_EQ(Rgb(blue), "0000FF");
  struct Case {
    const char* name;
    std::string blocks;
    std::vector<std::vector<unsigned char>> want;
  } cases[] = {
      {"no transparency", ControlOf(false, 1) + ImageOf({0, 1, 2, 3}), {{black, red, green, blue}}},
      {"transparent index 1", ControlOf(true, 1) + ImageOf({0, 1, 2, 3}), {{black, t, green, blue}}},
      {"it holds until the next control block",
       ControlOf(true, 2) + ImageOf({2, 3}) + ImageOf({2, 1}) + ControlOf(false, 2) + ImageOf({2, 0}),
       {{t, blue}, {t, red}, {green, black}}},
      // A local table maps its own image; indexes past its two entries become black.
      {"local table", ImageOf({0, 1, 2, 3}, std::string("\x00\x00\xff\xff\xff\xff", 6)), {{blue, 185, black, black}}},
  };
  for (const Case& c : cases) {
    std::string fatal;
    Data* gif = ReadGifBytes(FourColourFile(c.blocks), &fatal);
    ASSERT_NE(gif, nullptr) << c.name;
    // Taken before the translation, which adds a row.
    int rows = gif->rows;
    ASSERT_EQ(TranslateGIF(gif), 1) << c.name;
    EXPECT_EQ(Images(gif), c.want) << c.name;
    const GIFData& g = Gif(gif);
    EXPECT_EQ(gif->rows, rows + 1) << c.name;  // a leading control block
    const auto& lead = std::get<GIFCTLEXT>(*g.extensions[0]);
    EXPECT_EQ(lead.flags & 1, 1);
    EXPECT_EQ(lead.trclr, kTransparentIndex);
    EXPECT_EQ(g.scdesc->bgclr, green) << c.name;  // the background follows the pixels
    EXPECT_EQ(g.scdesc->flags, 0xF7);
    EXPECT_EQ(g.scdesc->colortable.size(), 768u);
    for (const GIFExtensionPtr& slot : g.extensions)
      if (auto* image = std::get_if<GIFIMDESC>(slot.get())) {
        EXPECT_EQ(image->flags & 0x87, 0x07) << c.name;
        EXPECT_TRUE(image->colortable.empty());
        EXPECT_EQ(image->size, 8);
      } else {
        // std::get throws if a slot holds anything but a control block here, so other block kinds
        // fail the test too.
        EXPECT_EQ(std::get<GIFCTLEXT>(*slot).trclr, kTransparentIndex);
      }
    // Saved and loaded again: the same blocks and pixels, nothing remapped or added.
    std::string saved;
    WriteGIFToBuffer(gif, saved);
    Data* again = ReadGifBytes(saved, &fatal);
    EXPECT_EQ(TranslateGIF(again), 0);
    EXPECT_EQ(again->rows, gif->rows);
    EXPECT_EQ(Images(again), c.want) << c.name;
    DataFree(again);
    DataFree(gif);
  }
}
