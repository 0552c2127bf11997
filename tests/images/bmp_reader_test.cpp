#include "images/bmp_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "images/le_fields.h"
#include "images/palette.h"
#include "tests/images/gif_test_support.h"
#include "tests/support/child_run.h"

namespace {

// A BMP of the given bits, palette and rows (file order, bottom row first), info header.
std::string Bmp(int width, int height, int bits, int compression, const std::string& palette, int clrused,
                const std::string& pixels) {
  std::string info;
  PutI32(info, 40), PutI32(info, width), PutI32(info, height), PutU16(info, 1), PutU16(info, bits);
  PutI32(info, compression), PutI32(info, static_cast<std::int32_t>(pixels.size())), PutI32(info, 0), PutI32(info, 0);
  PutI32(info, clrused), PutI32(info, 0);
  std::string f = "BM";
  PutI32(f, static_cast<std::int32_t>(14 + info.size() + palette.size() + pixels.size())), PutI32(f, 0);
  PutI32(f, static_cast<std::int32_t>(14 + info.size() + palette.size()));
  return f + info + palette + pixels;
}

const std::string kRedBlue = std::string("\x00\x00\x00\x00\x00\x00\xff\x00\xff\x00\x00\x00", 12);  // black, red, blue

}  // namespace

TEST(BmpReader, PillowsBitmapsReadToTheirColours) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow not installed (scripts/test.sh installs it)";
  TempDir dir;
  const char* script = R"(import random, sys
from PIL import Image
out, kind = sys.argv[1], sys.argv[2]
random.seed(3)
w, h = 13, 7
if kind == '1':
    im = Image.new('1', (w, h)); im.putdata([random.randrange(2) * 255 for _ in range(w * h)])
elif kind == 'P5':
    im = Image.new('P', (w, h)); im.putpalette([255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 10, 20, 30])
    im.putdata([random.randrange(5) for _ in range(w * h)])
else:
    im = Image.new('RGB', (w, h)); im.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(w * h)])
im.save(out)
back = Image.open(out)
rgb = back.convert('RGB')
index = list(back.getdata()) if back.mode in ('1', 'P', 'L') else [-1] * (w * h)
for i, p in zip(index, rgb.getdata()):
    print(1 if i == 255 and back.mode == '1' else i, *p)
)";
  WriteBytes(dir / "w.py", script);
  for (std::string kind : {"1", "P5", "RGB"}) {
    std::string path = dir / (kind + ".bmp");
    int status;
    std::istringstream lines(RunCommand(std::string(kPeerPython) + " " + (dir / "w.py") + " " + path + " " + kind, &status));
    ASSERT_EQ(status, 0) << kind;
    ImgStorePtr raster = load_bmp(path);
    ASSERT_NE(raster, nullptr) << kind;
    ASSERT_EQ(raster->colcnt, 13);
    ASSERT_EQ(raster->rowcnt, 7);
    int mismatches = 0;
    for (unsigned char p : raster->pixels) {
      int i, r, g, b;
      lines >> i >> r >> g >> b;
      mismatches += p != (i == 0 ? kTransparentIndex : TranslateRGBTriplet(r, g, b));
    }
    EXPECT_EQ(mismatches, 0) << kind;
  }
}

TEST(BmpReader, FourBitsRunLengthsAndShortPalettes) {
  // 4 bits, a palette of three entries (biClrUsed 3): rows bottom first, padded to 4 bytes.
  ImgStorePtr four = load_bmp_bytes(Bmp(3, 2, 4, 0, kRedBlue, 3, std::string("\x12\x00\x00\x00\x21\x10\x00\x00", 8)));
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->pixels, (std::vector<unsigned char>{5, 215, 215, 215, 5, kTransparentIndex}));
  // RLE8: a run of 2, a literal run of 3 with its padding byte, end of row; then end of bitmap.
  std::string rle("\x02\x01\x00\x03\x02\x01\x02\x00\x00\x00\x00\x01", 12);
  ImgStorePtr runs = load_bmp_bytes(Bmp(5, 2, 8, 1, kRedBlue, 3, rle));
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->pixels, (std::vector<unsigned char>{kTransparentIndex, kTransparentIndex, kTransparentIndex,
                                                      kTransparentIndex, kTransparentIndex, 215, 215, 5, 215, 5}));
  // RLE4: a run of 3 alternating nibbles, end of bitmap.
  ImgStorePtr nibbles = load_bmp_bytes(Bmp(4, 1, 4, 2, kRedBlue, 3, std::string("\x03\x12\x00\x01", 4)));
  ASSERT_NE(nibbles, nullptr);
  EXPECT_EQ(nibbles->pixels, (std::vector<unsigned char>{215, 5, 215, kTransparentIndex}));
}

TEST(BmpReader, BadFilesGiveNoRaster) {
  std::string good = Bmp(3, 2, 8, 0, kRedBlue, 3, std::string(8, '\x01'));
  ASSERT_NE(load_bmp_bytes(good), nullptr);
  std::string other = good;
  other[0] = 'X';
  std::string header = good;
  header[14] = 41;  // a header size of neither 12 nor 40
  std::string offset = good;
  offset[10] = '\x7f';  // pixels past the end
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not BM", other}, {"header size", header}, {"offset outside", offset}, {"rows cut short", good.substr(0, good.size() - 3)},
      {"palette cut short", good.substr(0, 14 + 40 + 5)}, {"empty", ""},
      // Run-length data that ends, by its end of bitmap or the file's, before the last row begins.
      {"run lengths ended at once", Bmp(2048, 2048, 8, 1, kRedBlue, 3, std::string("\x00\x01", 2))},
      {"run lengths cut short", Bmp(3, 3, 8, 1, kRedBlue, 3, std::string("\x03\x01\x00\x00\x03", 5))},
  };
  for (const Case& c : cases) EXPECT_EQ(load_bmp_bytes(c.bytes), nullptr) << c.name;
}

TEST(BmpReader, ClaimsAreCountedBeforeAnyRasterIsMade) {
  std::string twobytwo = Bmp(2, 2, 8, 0, kRedBlue, 3, std::string(8, '\x01'));
  std::string claim = Bmp(2048, 2048, 8, 1, kRedBlue, 3, std::string("\x00\x01", 2));
  std::size_t pixels = 0;
  EXPECT_NE(load_bmp_bytes(twobytwo, &pixels, 10), nullptr);
  EXPECT_NE(load_bmp_bytes(twobytwo, &pixels, 10), nullptr);
  EXPECT_EQ(pixels, 8u);
  EXPECT_EQ(load_bmp_bytes(twobytwo, &pixels, 10), nullptr);  // 12 over 10
  EXPECT_EQ(pixels, 12u);
  // A claim counts though its data does not back it.
  pixels = 0;
  EXPECT_EQ(load_bmp_bytes(claim, &pixels, kMaxImagePixels), nullptr);
  EXPECT_EQ(pixels, 2048u * 2048u);
}
