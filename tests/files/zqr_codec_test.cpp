/*
 * Checks the ZQR compressor, which turns bytes into 12-bit codes behind a short header, and its
 * decoder. Codes below 256 stand for single bytes, 256 ends the stream, 257 resets the dictionary,
 * and strings are numbered from 258 on. Encode and Codes make streams and split them, so tests can
 * compare exact bytes, look for resets or decode again. Other tests feed the decoder damaged
 * streams, tight limits and a sink that refuses data, and read the outcome from the return value:
 * 0 for success, -1 or 1 for failure.
 */
#include "files/zqr_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The largest size_t, so no output of these tests can reach it.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

std::string Encode(std::string_view in) {
  std::string out;
  EXPECT_EQ(ZQREncode(in, &out), 0);
  return out;
}

// The 12-bit codes of a stream, header removed.
std::vector<unsigned> Codes(std::string_view stream) {
  // Two codes share three bytes, and an odd last code takes two. The bytes 04 10 42 10 00 give
  // 0x041, 0x042 and 0x100, that is A, B and the end. The stream must hold the whole header, which
  // is cut off unchecked.
  std::vector<unsigned> codes;
  stream.remove_prefix(kZqrHeader.size());
  for (std::size_t i = 0; i + 1 < stream.size(); i += 3) {
    auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<std::uint8_t>(stream[k])); };
    codes.push_back((b(i) << 4) | (b(i + 1) >> 4));
    if (i + 2 < stream.size()) codes.push_back(((b(i + 1) & 0xF) << 8) | b(i + 2));
  }
  return codes;
}

std::string Random(std::size_t n, unsigned seed) {
  // The standard fixes the sequence of mt19937 for a given seed, so a failure can be repeated with
  // the same bytes.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace

TEST(ZqrCodec, FixedStreams) {
  // An empty input gives the end code twice: 10 01 00 is 256, 256.
  EXPECT_EQ(Encode(""), std::string("ZQR22\x10\x01\x00", 8));
  // The codes are 65, 258, 65, 256. Code 258 means "AA" and is used right after the A that begins
  // it, before the decoder has its definition complete.
  EXPECT_EQ(Encode("AAAA"), std::string("ZQR22\x04\x11\x02\x04\x11\x00", 11));
  // Three codes (A, B, end): the last one stands alone in two bytes.
  EXPECT_EQ(Encode("AB"), std::string("ZQR22\x04\x10\x42\x10\x00", 10));
  // A and B define 258 as "AB", B and 258 define 259 as "BA", and 260 is "ABA", so the codes spell
  // 1 + 1 + 2 + 3 = 7 characters.
  EXPECT_EQ(Codes(Encode("ABABABA")), (std::vector<unsigned>{65, 66, 258, 260, 256}));
}

TEST(ZqrCodec, RoundTrips) {
  std::string all256;
  for (int i = 0; i < 256; ++i) all256 += static_cast<char>(i);
  std::string text;
  while (text.size() < 300000)
    text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 977) + "\n";
  std::string kwk;  // a string defined by the code that uses it, again and again
  for (int i = 0; i < 5000; ++i) kwk += std::string(static_cast<std::size_t>(i % 70), static_cast<char>('a' + i % 3));
  const std::vector<std::string> inputs = {
      "",
      "x",
      std::string(1, '\0'),
      "ab",
      "abababababababab",
      all256,
      all256 + all256 + all256,
      std::string(100000, 'z'),     // one long run: strings grow to their longest
      std::string(10000000, '\0'),  // the dictionary fills on one run
      text,
      kwk,
      Random(9999, 1),
      Random(10001, 2),
      Random(20000, 3),
      Random(200000, 4) + text + Random(50000, 5),
      text.substr(0, 30000) + Random(30000, 6) + text.substr(0, 30000),
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string stream = Encode(inputs[i]);
    std::string back;
    EXPECT_EQ(ZQRDecode(stream, &back, kNoLimit), 0) << "input " << i;
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of data.
    EXPECT_TRUE(back == inputs[i]) << "input " << i << " of size " << inputs[i].size();
    // The length without the expansion: exact up to the limit, one past it beyond.
    const std::size_t n = inputs[i].size();
    EXPECT_EQ(ZQRExpandedSize(stream, n), n) << "input " << i;
    EXPECT_EQ(ZQRExpandedSize(stream, n + 1000), n) << "input " << i;
    // With a limit of n - 1 the answer is one past it, which is n. An empty input is left out
    // because n - 1 would wrap around to the largest size.
    if (n > 0) { EXPECT_EQ(ZQRExpandedSize(stream, n - 1), n) << "input " << i; }
  }
  // Sizes around the point where the dictionary is full, and around the first ratio check.
  std::string random = Random(40000, 7);
  // Codes 258 to 4095 leave room for 3838 strings, and random bytes define about one string each,
  // which puts the full dictionary near these sizes.
  for (std::size_t n : {3835u, 3836u, 3837u, 3838u, 3839u, 3840u, 9999u, 10000u, 10001u, 10002u, 20003u}) {
    for (const std::string& source : {random, text}) {
      std::string in = source.substr(0, n);
      std::string back;
      ASSERT_EQ(ZQRDecode(Encode(in), &back, kNoLimit), 0) << n;
      EXPECT_TRUE(back == in) << n;
    }
  }
}

TEST(ZqrCodec, EncoderResetsWhenTheInputDoesNotCompress) {
  std::vector<unsigned> random = Codes(Encode(Random(12000, 8)));
  auto reset = std::find(random.begin(), random.end(), 257u);
  // Stops the test here, since the lines below read through the iterator.
  ASSERT_NE(reset, random.end());
  // Right after the ratio check at the 10,000th byte counted in; a literal follows.
  EXPECT_GT(reset - random.begin(), 6000);
  EXPECT_LT(reset - random.begin(), 10000);
  // The reset empties the dictionary, so the next code can only be a single byte.
  EXPECT_LT(*(reset + 1), 256u);
  std::vector<unsigned> run = Codes(Encode(std::string(50000, 'q')));
  // A long run compresses well, so the ratio check never asks for a reset.
  EXPECT_EQ(std::count(run.begin(), run.end(), 257u), 0);
}

TEST(ZqrCodec, DecoderRefusesDamagedStreams) {
  struct Case {
    std::string stream;
    int result;
    const char* why;
  };
  // A std::string, so the cases can append bytes to it; those with zero bytes pass their length
  // explicitly. The result is 1 where the data ends before a first code is complete, also after a
  // reset, and -1 where the header or a code is wrong. In 04 1F FF the codes are 65 and 4095,
  // although 258 is the next free one.
  const std::string h(kZqrHeader);
  const std::vector<Case> cases = {
      {"", -1, "no header"},
      {"ZQR2", -1, "short header"},
      {"YQR22\x04\x11\x02\x04\x11\x00", -1, "wrong first header byte"},
      {"ZQR21\x04\x11\x02\x04\x11\x00", -1, "wrong version"},
      {h, 1, "no first code"},
      {h + "\x04", 1, "half a code"},
      {h + std::string("\x04\x11\x01", 3), 1, "data ends right after a reset"},
      {h + std::string("\x10\x21\x02", 3), -1, "first code is a string"},
      {h + std::string("\x10\x14\x41", 3), -1, "a reset as the first code"},
      {h + std::string("\x04\x1F\xFF\xFA\x01\x00", 6), -1,
       "a code far beyond the dictionary, then one it would define"},
      {h + std::string("\x04\x11\x05\x11\x00\x00", 6), -1, "a code beyond the next free one, used twice"},
      {h + std::string("\x04\x11\x03\x04\x00\x00\x02\x00\x7a\x00\x11\x03\x00\x00", 14), -1,
       "a code beyond the next free one, then strings built on it"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(ZQRDecode(c.stream, &out, kNoLimit), c.result) << c.why;
  }
  // A stream that ends without its end code gives what it holds.
  std::string out;
  // These bytes are the codes 65 and 66 with no 256 behind them.
  EXPECT_EQ(ZQRDecode(h + std::string("\x04\x10\x42", 3), &out, kNoLimit), 0);
  EXPECT_EQ(out, "AB");
}

TEST(ZqrCodec, DecoderKeepsToItsLimitAndItsSink) {
  std::string stream = Encode(std::string(100000, 'z'));
  std::string out;
  EXPECT_EQ(ZQRDecode(stream, &out, 100000), 0);
  // One byte less than the output needs must fail, while the exact size above passes.
  EXPECT_EQ(ZQRDecode(stream, &out, 99999), -1);
  // There is no limit here, so the sink's false alone has to end the decoding.
  EXPECT_EQ(ZQRDecode(
                stream, [](std::string_view) { return false; }, kNoLimit),
            -1);
  EXPECT_EQ(ZQREncode("abc", [](std::string_view) { return false; }), -1);
}
