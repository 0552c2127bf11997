#include "images/lzw_codec.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/images/gif_test_support.h"

namespace {

// A plain GIF LZW encoder written apart from the one under test: codes least significant bit
// first, clear codes only where asked (leading ones, and none when the table is full: the
// table just stops growing, as encoders that defer the clear code do).
std::string ReferenceEncode(const std::string& pixels, int cobits, int leadingclears) {
  const int clear = 1 << cobits, end = clear + 1;
  std::string out, block;
  unsigned long bits = 0;
  int held = 0, width = cobits + 1, next = end + 1;
  auto put = [&](int code) {
    bits |= static_cast<unsigned long>(code) << held;
    for (held += width; held >= 8; held -= 8, bits >>= 8) {
      block += static_cast<char>(bits & 0xFF);
      if (block.size() == 255) out += static_cast<char>(255) + block, block.clear();
    }
  };
  std::map<std::pair<int, int>, int> table;
  for (int i = 0; i < leadingclears; ++i) put(clear);
  int string = static_cast<unsigned char>(pixels[0]);
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    int c = static_cast<unsigned char>(pixels[i]);
    auto found = table.find({string, c});
    if (found != table.end()) {
      string = found->second;
      continue;
    }
    put(string);
    if (next < 4096) {
      table[{string, c}] = next++;
      if (next > (1 << width) && width < 12) ++width;
    }
    string = c;
  }
  put(string);
  put(end);
  if (held > 0) block += static_cast<char>(bits & 0xFF);
  if (!block.empty()) out += static_cast<char>(block.size()) + block;
  return out + '\0';
}

// Codes, each of its own width, packed least significant bit first into one sub-block.
std::string Pack(const std::vector<std::pair<int, int>>& codes) {
  std::string block;
  unsigned long bits = 0;
  int held = 0;
  for (auto [code, width] : codes)
    for (bits |= static_cast<unsigned long>(code) << held, held += width; held >= 8; held -= 8, bits >>= 8)
      block += static_cast<char>(bits & 0xFF);
  if (held > 0) block += static_cast<char>(bits & 0xFF);
  return static_cast<char>(block.size()) + block + '\0';
}

// The pixels decoded, then zeros up to npixels as a raster has them.
std::string Decode(const std::string& bytes, int cobits, std::size_t npixels, int* status = nullptr) {
  int s;
  std::vector<unsigned char> pixels = GifDecodePixels(bytes, cobits, npixels, &s);
  if (status) *status = s;
  std::string out(pixels.begin(), pixels.end());
  out.resize(npixels, '\0');
  return out;
}

std::string RandomPixels(std::size_t n, int ncolors, unsigned seed) {
  ImgStorePtr raster = RandomRaster(1, static_cast<int>(n), ncolors, seed);
  return std::string(raster->pixels.begin(), raster->pixels.end());
}

}  // namespace

TEST(LzwCodec, EncodedImagesDecodeToTheSameRaster) {
  struct Case {
    int rows, cols, ncolors, cobits;
    bool interlaced;
  } cases[] = {
      {1, 1, 2, 2, false},       {7, 13, 4, 2, false},   {64, 64, 16, 4, false},    {3, 5, 2, 2, true},
      {2, 9, 8, 3, true},        {17, 31, 200, 8, true}, {300, 400, 256, 8, false},  // fills the table again and again
      {40, 50, 1500, 11, false},
  };
  for (const Case& c : cases) {
    GIFIMDESC image =
        GIFIMDESCCreate4(c.cols, c.rows, RandomRaster(c.rows, c.cols, std::min(c.ncolors, 256), c.rows * 31 + c.cols));
    image.size = static_cast<std::uint8_t>(c.cobits);
    if (c.interlaced) image.flags |= 0x40;
    ImgStorePtr original = ImgStore_copy(image.imgstore.get());
    ASSERT_EQ(GIFIMDESC_compress(&image), 1);
    EXPECT_EQ(image.changedflag, 0);
    EXPECT_EQ(GIFIMDESC_compress(&image), 0);  // nothing changed since
    // Sub-blocks of at most 255 bytes, then exactly one terminator.
    std::size_t pos = 0;
    while (pos < image.bytes.size() && image.bytes[pos] != 0) pos += 1 + static_cast<unsigned char>(image.bytes[pos]);
    EXPECT_EQ(pos + 1, image.bytes.size()) << c.rows << "x" << c.cols;
    image.imgstore.reset();
    ASSERT_EQ(GIFIMDESC_uncompress(&image), 1);
    EXPECT_EQ(image.imgstore->pixels, original->pixels) << c.rows << "x" << c.cols << " interlaced " << c.interlaced;
  }
}

TEST(LzwCodec, InterlacedRowsComeInFourPasses) {
  EXPECT_EQ(GifRowOrder(2, true), (std::vector<int>{0, 1}));
  EXPECT_EQ(GifRowOrder(3, true), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(GifRowOrder(4, true), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(GifRowOrder(10, true), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  EXPECT_EQ(GifRowOrder(3, false), (std::vector<int>{0, 1, 2}));
}

TEST(LzwCodec, DecodesAnotherEncodersStreams) {
  struct Case {
    const char* name;
    std::string pixels;
    int cobits, leadingclears;
  } cases[] = {
      {"leading clear codes", std::string("\0\1\2\3\0\1\2\3\0\1\2\3\3\3", 14), 2, 3},
      {"a string read as the next free code", "ababababababa", 7, 1},
      {"a full table and no clear code", RandomPixels(200000, 256, 5), 8, 1},
      {"two colours past the full table", RandomPixels(300000, 2, 9), 2, 1},
  };
  for (const Case& c : cases) {
    int status;
    EXPECT_EQ(Decode(ReferenceEncode(c.pixels, c.cobits, c.leadingclears), c.cobits, c.pixels.size(), &status),
              c.pixels)
        << c.name;
    EXPECT_EQ(status, kLzwGood) << c.name;
  }
}

TEST(LzwCodec, BadDataKeepsWhatWasDecoded) {
  std::string pixels = "0120120120120120";
  for (char& p : pixels) p -= '0';
  std::string good = ReferenceEncode(pixels, 2, 1);
  // A code size outside 2 to 11 decodes nothing (12 would overrun the tables).
  for (int cobits : {0, 1, 12, 255}) EXPECT_EQ(Decode(good, cobits, 16), std::string(16, '\0')) << cobits;
  // Cut short: the pixels up to the cut, then zeros.
  int status;
  std::string cut = good.substr(0, 4);
  cut[0] = 3;
  std::string got = Decode(cut, 2, 16, &status);
  EXPECT_EQ(status, kLzwInputUsed);
  EXPECT_EQ(got.substr(0, 4), pixels.substr(0, 4));
  EXPECT_EQ(got.substr(12), std::string(4, '\0'));
  // A code beyond the next free one ends decoding: clear (4), then 0, then 7 at 3 bits.
  std::string bad = std::string("\x02", 1) + static_cast<char>(4 | 0 << 3 | 7 << 6) + static_cast<char>(7 >> 2) + '\0';
  got = Decode(bad, 2, 4, &status);
  EXPECT_EQ(status, kLzwBadCode);
  EXPECT_EQ(got, std::string(4, '\0'));
  // A sub-block longer than the bytes present is not read.
  EXPECT_EQ(Decode(std::string("\x09\x04", 2), 2, 4, &status), std::string(4, '\0'));
}

TEST(LzwCodec, CodesOutsideTheTableEndOrClearIt) {
  // Two-bit roots: clear 4, end 5, the first free code 6, codes of 3 bits.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> codes;
    std::size_t npixels;
    std::string want;
    int status;
  } cases[] = {
      {"clear codes back to back", {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {5, 3}}, 8, "\1\2", kLzwGood},
      {"the next free code: the previous string and its own first pixel",
       {{4, 3}, {1, 3}, {6, 3}, {5, 3}},
       8,
       "\1\1\1",
       kLzwGood},
      {"the next free code cut by the end of the image", {{4, 3}, {1, 3}, {6, 3}}, 2, "\1\1", kLzwGood},
      {"a code past the next free one", {{4, 3}, {1, 3}, {7, 3}}, 8, "\1", kLzwBadCode},
      {"a first code that is no root", {{6, 3}}, 8, "", kLzwBadCode},
      {"a clear code, then the first free code", {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}}, 8, "\1\2", kLzwBadCode},
      // 7 was "\2\1", and took the codes to 4 bits.
      {"a clear code forgets the table",
       {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {4, 4}, {3, 3}, {7, 3}},
       8,
       "\1\2\1\3",
       kLzwBadCode},
      {"the end code right after a clear", {{4, 3}, {5, 3}, {1, 3}}, 8, "", kLzwGood},
  };
  for (const Case& c : cases) {
    int status;
    std::vector<unsigned char> got = GifDecodePixels(Pack(c.codes), 2, c.npixels, &status);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.want) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

TEST(LzwCodec, AnImageEndingInsideTheDataKeepsItsStart) {
  // One colour makes each code the next free one, and its strings long.
  struct Case {
    const char* name;
    std::string pixels;
    int cobits;
  } cases[] = {
      {"one colour", std::string(3000, '\2'), 2},
      {"runs of colours", RandomPixels(3000, 200, 3), 8},
      {"long runs past the full table", RandomPixels(30000, 2, 4) + std::string(20000, '\1'), 2},
  };
  for (const Case& c : cases) {
    std::string data = ReferenceEncode(c.pixels, c.cobits, 1);
    for (std::size_t npixels = 0; npixels <= c.pixels.size(); npixels += 1 + npixels / 64) {
      int status;
      std::vector<unsigned char> got = GifDecodePixels(data, c.cobits, npixels, &status);
      ASSERT_EQ(std::string(got.begin(), got.end()), c.pixels.substr(0, npixels)) << c.name << " cut at " << npixels;
      EXPECT_EQ(status, kLzwGood) << c.name;
    }
  }
}
