// GIF files checked both ways against the peers: what this code writes must decode in giflib
// and Pillow to the same pixels, and what Pillow writes must decode here as giflib decodes it.
#include <gtest/gtest.h>

#include <sstream>

#include "images/gif_file.h"
#include "images/gif_translate.h"
#include "images/palette.h"
#include "language/run.h"
#include "tests/images/gif_test_support.h"
#include "tests/support/child_run.h"

namespace {

// A GIF value on the fixed palette with a control block before each image.
Data* MakeGif(int width, int height) {
  Data* gif = DataCreateGIF();
  GIFData& g = Gif(gif);
  g.header = std::make_unique<GIFHEADER>();
  g.scdesc = std::make_unique<GIFSCDESC>();
  g.scdesc->scwidth = static_cast<std::uint16_t>(width);
  g.scdesc->scheight = static_cast<std::uint16_t>(height);
  // 0xF7 announces a global table (0x80) with size bits 7, so 2^(7+1) = 256 entries of three
  // bytes. The table assigned next has to hold those 768 bytes, or a reader would take the blocks
  // after it for colours.
  g.scdesc->flags = 0xF7;
  g.scdesc->colortable.assign(GlobalColorTable().begin(), GlobalColorTable().end());
  return gif;
}

void AddFrame(Data* gif, ImgStorePtr raster, int x, int y, bool interlaced) {
  GifInsExtension(gif, gif->rows, GIFCTLEXT());
  // The size is read before std::move, since the order in which arguments are evaluated is not
  // fixed and raster could already be empty when colcnt is asked for.
  int w = raster->colcnt, h = raster->rowcnt;
  GIFIMDESC image = GIFIMDESCCreate4(w, h, std::move(raster));
  image.xleft = static_cast<std::uint16_t>(x);
  image.ytop = static_cast<std::uint16_t>(y);
  // 0x40 marks the rows as interlaced. Without 0x80 there is no local table, so the image uses the
  // global one.
  image.flags = interlaced ? 0x47 : 0x07;
  GifInsExtensionNoCopy(gif, gif->rows, std::make_unique<GIFEXTENSION>(std::move(image)));
}

// giflib's raw pixels of every image, in the order of the data.
std::string GiflibPixels(const std::string& path) {
  int status;
  std::string out = RunCommand("giftext -r " + path, &status);
  EXPECT_EQ(status, 0) << path;
  return out;
}

// Our pixels of every image in the same order, decoded from the value's bytes.
std::string OurPixels(Data* gif) {
  std::string out;
  for (GIFExtensionPtr& slot : Gif(gif).extensions)
    if (auto* image = std::get_if<GIFIMDESC>(slot.get())) {
      // The raster has its rows from top to bottom, while giftext lists them as the file stores
      // them. Ten interlaced rows come as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
      ImgStore* raster = GifRaster(image);
      out += StreamOrder(*raster, GIFIMDESC_isinterlaced(*image));
    }
  return out;
}

// A refused file gives null without failing the check here, so the caller has to test the result.
Data* ReadFile(const std::string& path) {
  std::string fatal;
  Data* gif = ReadGifBytes(ReadBytes(path), &fatal);
  EXPECT_EQ(fatal, "") << path;
  return gif;
}

class GifPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePillow() || !HaveGiflib()) GTEST_SKIP() << "peers not installed (scripts/test.sh installs them)";
  }
  // The script goes into a file so that its quotes and newlines need no shell escaping. The shell
  // splits args into words, which lets one string carry both a path and a kind. A failing script
  // is reported, but its output is still returned.
  std::string Python(const std::string& script, const std::string& args) {
    WriteBytes(dir / "peer.py", script);
    int status;
    std::string out = RunCommand(std::string(kPeerPython) + " " + (dir / "peer.py") + " " + args, &status);
    EXPECT_EQ(status, 0) << script;
    return out;
  }
  TempDir dir;
};

}  // namespace

TEST_F(GifPeers, WhatWeWriteDecodesInGiflibAndPillow) {
  // The sizes run from a single pixel to 255 x 200 = 51,000, enough to use up LZW's 4096 codes and
  // start the table afresh. The widths all differ because the file names are built from them.
  struct Case {
    const char* name;
    int width, height, ncolors;
    bool interlaced;
  } cases[] = {
      {"one pixel", 1, 1, 1, false},
      {"two colours", 37, 11, 2, false},
      {"interlaced", 23, 19, 16, true},
      {"whole palette", 160, 120, 216, false},
      {"interlaced, table refills", 255, 200, 216, true},
  };
  for (const Case& c : cases) {
    Data* gif = MakeGif(c.width, c.height);
    // The seed comes from the size (37 x 11 gives 270), so each run draws the same pixels.
    AddFrame(gif, RandomRaster(c.height, c.width, c.ncolors, c.width * 7 + c.height), 0, 0, c.interlaced);
    // Slot 0 holds the control block and slot 1 the image. The copy is taken before writing, so
    // the comparison does not depend on what WriteGIFToBuffer does to the value.
    ImgStorePtr expected = ImgStore_copy(std::get<GIFIMDESC>(*Gif(gif).extensions[1]).imgstore.get());
    std::string file;
    WriteGIFToBuffer(gif, file);
    std::string path = dir / (std::string("ours") + std::to_string(c.width) + ".gif");
    WriteBytes(path, file);
    EXPECT_EQ(GiflibPixels(path), StreamOrder(*expected, c.interlaced)) << c.name;
    // Pillow: the same indexes and the fixed palette.
    std::string got = Python(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "assert im.mode == 'P', im.mode\nsys.stdout.buffer.write(bytes(im.getdata()))\n"
        "sys.stdout.buffer.write(bytes(im.getpalette()[:768]))\n",
        path);
    std::string palette(GlobalColorTable().begin(), GlobalColorTable().end());
    // Pillow gives the rows from top to bottom even for an interlaced file, so the raster is
    // compared as it lies, unlike giflib's output above.
    EXPECT_EQ(got, std::string(expected->pixels.begin(), expected->pixels.end()) + palette) << c.name;
    DataFree(gif);
  }
}

TEST_F(GifPeers, SeveralFramesAndOffsetsDecodeInGiflib) {
  Data* gif = MakeGif(40, 30);
  AddFrame(gif, RandomRaster(30, 40, 216, 1), 0, 0, false);
  // RandomRaster takes rows before columns, so 10, 12 is the frame that giftext reports as Width =
  // 12, Height = 10.
  AddFrame(gif, RandomRaster(10, 12, 3, 2), 5, 7, true);
  AddFrame(gif, RandomRaster(1, 40, 100, 3), 0, 29, false);
  std::string file;
  WriteGIFToBuffer(gif, file);
  std::string path = dir / "frames.gif";
  WriteBytes(path, file);
  EXPECT_EQ(GiflibPixels(path), OurPixels(gif));
  int status;
  std::string text = RunCommand("giftext " + path, &status);
  // The raw pixel dump carries no positions, so the offsets are looked for in giftext's listing.
  EXPECT_NE(text.find("Left = 5, Top = 7, Width = 12, Height = 10"), std::string::npos) << text;
  EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
  DataFree(gif);
}

// Pillow writes each file; this code and giflib decode it to the same pixels, and after the
// palette remap every pixel is the palette colour nearest to what Pillow shows.
TEST_F(GifPeers, WhatPillowWritesDecodesHere) {
  // The script saves a picture, reopens it and prints the version and frame count on one line,
  // then red, green, blue and alpha for each pixel of the first frame. The loop below reads the
  // numbers in that order, so both sides have to change together. Seeding with len(kind) makes
  // each file repeatable.
  const char* writer = R"(import sys, random
from PIL import Image
out, kind = sys.argv[1], sys.argv[2]
random.seed(len(kind))
def picture(w, h, n):
    im = Image.new('P', (w, h))
    im.putpalette([random.randrange(256) for _ in range(3 * n)] + [0] * (3 * (256 - n)))
    v = 0
    data = []
    for i in range(w * h):
        if random.random() < 0.3: v = random.randrange(n)
        data.append(v)
    im.putdata(data)
    return im
if kind == 'gif87a':
    picture(31, 17, 2).save(out, interlace=False)
elif kind == 'interlaced16':
    picture(50, 41, 16).save(out, interlace=True)
elif kind == 'colours256':
    picture(300, 200, 256).save(out, interlace=False, optimize=False)
elif kind == 'transparent':
    picture(20, 20, 8).save(out, transparency=3, optimize=False)
elif kind == 'frames':
    frames = [picture(24, 18, 4 + 20 * i) for i in range(3)]
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=[10, 20, 30], loop=0, comment=b'made by Pillow', optimize=False)
im = Image.open(out)
sys.stdout.write(im.info.get('version', b'').decode() + ' ' + str(getattr(im, 'n_frames', 1)) + '\n')
rgb = im.convert('RGBA')
for px in rgb.getdata():
    sys.stdout.write('%d %d %d %d\n' % px)
)";
  for (std::string kind : {"gif87a", "interlaced16", "colours256", "transparent", "frames"}) {
    std::string path = dir / (kind + ".gif");
    std::istringstream lines(Python(writer, path + " " + kind));
    std::string version;
    int nframes;
    lines >> version >> nframes;
    Data* gif = ReadFile(path);
    ASSERT_NE(gif, nullptr) << kind;
    EXPECT_EQ(Gif(gif).header->sigver, version) << kind;
    EXPECT_EQ(OurPixels(gif), GiflibPixels(path)) << kind;
    int images = 0;
    for (GIFExtensionPtr& slot : Gif(gif).extensions) images += std::holds_alternative<GIFIMDESC>(*slot);
    EXPECT_EQ(images, nframes) << kind;  // the application and comment blocks are gone
    // 1 means the pixels were remapped. The comparison below expects indexes into the fixed
    // palette, so the test cannot go on without it.
    ASSERT_EQ(TranslateGIF(gif), 1);
    // The first image against Pillow's first frame: transparent stays transparent.
    GIFIMDESC* first = nullptr;
    for (GIFExtensionPtr& slot : Gif(gif).extensions)
      if ((first = std::get_if<GIFIMDESC>(slot.get()))) break;
    ASSERT_NE(first, nullptr);
    const ImgStore& raster = *first->imgstore;
    int mismatches = 0;
    for (int y = 0; y < raster.rowcnt; ++y)
      for (int x = 0; x < raster.colcnt; ++x) {
        // All four numbers are read even for a transparent pixel, to keep the stream in step with
        // x and y. Counting mismatches gives one failure for a bad image instead of one for each
        // pixel.
        int r, g, b, a;
        lines >> r >> g >> b >> a;
        int want = a == 0 ? kTransparentIndex : TranslateRGBTriplet(r, g, b);
        mismatches += raster.row(y)[x] != want;
      }
    EXPECT_EQ(mismatches, 0) << kind;
    // Saved again, the file reloads unchanged: the fixed palette is not remapped twice.
    std::string again;
    WriteGIFToBuffer(gif, again);
    std::string fatal;
    Data* reloaded = ReadGifBytes(again, &fatal);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(TranslateGIF(reloaded), 0) << kind;
    EXPECT_EQ(reloaded->rows, gif->rows) << kind;
    EXPECT_EQ(OurPixels(reloaded), OurPixels(gif)) << kind;
    DataFree(reloaded);
    DataFree(gif);
  }
}
