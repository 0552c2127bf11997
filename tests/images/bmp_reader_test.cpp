#include "images/bmp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator interface (its header comes with clang only).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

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

#if defined(__SANITIZE_ADDRESS__)
// The most bytes held at once while counting, from the allocator's hooks.
struct HeapPeak {
  static inline bool counting = false;
  static inline long long held = 0, peak = 0;
  static void Allocated(const volatile void*, std::size_t size) {
    if (!counting) return;
    held += static_cast<long long>(size);
    peak = std::max(peak, held);
  }
  static void Freed(const volatile void* p) {
    if (counting) held -= static_cast<long long>(__sanitizer_get_allocated_size(p));
  }
};

// The peak of what `run` holds beyond what was held before it.
template <typename F>
long long PeakOf(F run) {
  static const int installed = __sanitizer_install_malloc_and_free_hooks(HeapPeak::Allocated, HeapPeak::Freed);
  (void)installed;
  HeapPeak::held = HeapPeak::peak = 0;
  HeapPeak::counting = true;
  run();
  HeapPeak::counting = false;
  return HeapPeak::peak;
}
#endif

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
    std::istringstream lines(
        RunCommand(std::string(kPeerPython) + " " + (dir / "w.py") + " " + path + " " + kind, &status));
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

// The raster is the one copy of the pixels: rows are decoded into it, not gathered first.
TEST(BmpReader, APictureIsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  const int side = 2048;
  const long long pixels = static_cast<long long>(side) * side;
  // 8 bits in runs of 128, then the same picture in 24 bits, which is narrowed to 8 once read.
  std::string row;
  for (int x = 0; x < side; x += 128) row += std::string("\x80\x01", 2);
  row += std::string("\x00\x00", 2);
  std::string runs = Bmp(side, side, 8, 1, kRedBlue, 3, [&] {
    std::string rows;
    for (int y = 0; y < side; ++y) rows += row;
    return rows;
  }());
  std::string plain = Bmp(side, side, 24, 0, "", 0, std::string(3 * pixels, '\xff'));
  struct Case {
    const char* name;
    const std::string& bytes;
    long long held;  // the raster, and the narrowed one beside it
  } cases[] = {{"run lengths", runs, pixels}, {"24 bits", plain, 4 * pixels}};
  for (const Case& c : cases) {
    ImgStorePtr raster;
    long long peak = PeakOf([&] { raster = load_bmp_bytes(c.bytes); });
    ASSERT_NE(raster, nullptr) << c.name;
    EXPECT_EQ(raster->pixels.size(), static_cast<std::size_t>(pixels)) << c.name;
    EXPECT_LT(peak, c.held + c.held / 4) << c.name;
  }
#else
  GTEST_SKIP() << "counts the heap through the address sanitizer's hooks";
#endif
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
      {"not BM", other},
      {"header size", header},
      {"offset outside", offset},
      {"rows cut short", good.substr(0, good.size() - 3)},
      {"palette cut short", good.substr(0, 14 + 40 + 5)},
      {"empty", ""},
      // Run-length data that ends, by its end of bitmap or the file's, before the last row begins.
      {"run lengths ended at once", Bmp(2048, 2048, 8, 1, kRedBlue, 3, std::string("\x00\x01", 2))},
      {"run lengths cut short", Bmp(3, 3, 8, 1, kRedBlue, 3, std::string("\x03\x01\x00\x00\x03", 5))},
      // Run lengths are for 4 and 8 bits a pixel.
      {"24 bits in run lengths", Bmp(2, 1, 24, 1, "", 0, std::string("\x02\x01\x00\x01", 4))},
      {"24 bits in nibble runs", Bmp(2, 1, 24, 2, "", 0, std::string("\x02\x11\x00\x01", 4))},
      {"1 bit in run lengths", Bmp(2, 1, 1, 1, kRedBlue.substr(0, 8), 2, std::string("\x02\x01\x00\x01", 4))},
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
