/*
 * Checks that encoding a page and decoding it give back the same bytes, first for one four-byte
 * block and then for whole files. EncodeFileBytes puts a marker and a header in front of the
 * encoded body, UnencryptHeader reports where that body begins, and UnencryptInputBuffer restores
 * the plain page from the whole.
 */
#include "library/encoded_page.h"

#include <gtest/gtest.h>

namespace {

// The bytes are repeatable, and because 37 is odd all 256 values occur before the pattern starts
// again.
std::string Sample(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  return s;
}

TEST(EncodedPage, EveryOperationIsUndoneByItsInverse) {
  const std::string samples[] = {Sample(4), std::string("\x00\xff\x0f\xf0", 4), "abcd", "\x01\x02\x04\x08"};
  for (int code = 0; code < 12; ++code) {
    EncodeCodes codes{};
    codes.fill(0);
    // Just this slot carries an operation; the others are 0, which changes nothing.
    codes[3] = code;
    bool changed = false;
    for (const std::string& original : samples) {
      std::string bytes = original;
      EncryptBuffer(reinterpret_cast<std::uint8_t*>(bytes.data()), 4, codes);
      // One sample may happen to come through an operation unaltered, so a change in any of the
      // four is enough.
      changed = changed || bytes != original;
      EncodeCodes inverse = codes;
      ChangeToUnencrypt(inverse);
      UnencryptBuffer(reinterpret_cast<std::uint8_t*>(bytes.data()), 4, inverse);
      EXPECT_EQ(bytes, original) << "code " << code;
    }
    EXPECT_EQ(changed, code != 0) << "code " << code;
  }
}

TEST(EncodedPage, RoundTripsAnyLengthAndKeepsTheTail) {
  for (std::size_t n : {0u, 3u, 4u, 999u, 1000u, 1001u, 2503u}) {
    std::string plain = Sample(n);
    auto encoded = EncodeFileBytes(plain, "SHOP1", "Hello", "www.example.com");
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(IsEncrypted(*encoded));
    std::size_t body = 0;
    auto header = UnencryptHeader(*encoded, kEncodedMarkerSize, &body);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->productname, "SHOP1");
    EXPECT_EQ(header->message, "Hello");
    EXPECT_EQ(header->identity, "www.example.com");
    EXPECT_EQ(header->enctype, "1");
    EXPECT_EQ(encoded->size(), body + n);
    // Encoding works on groups of four bytes, so up to three bytes at the end stay as they were: a
    // length of 2503 leaves 3.
    EXPECT_EQ(encoded->substr(encoded->size() - n % 4), plain.substr(n - n % 4));
    auto decoded = UnencryptInputBuffer(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, plain);
  }
}

TEST(EncodedPage, CodesDependOnNamesButNotTheirCase) {
  EncodeCodes a{}, b{}, c{};
  GenDevEncrypt(a, "SHOP1", "host-a");
  GenDevEncrypt(b, "shop1", "HOST-A");
  GenDevEncrypt(c, "SHOP1", "host-b");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(EncodedPage, DamagedHeadersAreRefused) {
  std::string good = *EncodeFileBytes("<html>x</html>", "P", "", "id");
  std::size_t body = 0;
  // A length field pointing past the file, a field without digits, and a cut file.
  std::string too_long = good;
  // The length field takes eight bytes after the four-byte marker; seven digits and a zero byte
  // claim far more than the file holds.
  too_long.replace(4, 8, std::string("9999999") + '\0');
  EXPECT_FALSE(UnencryptHeader(too_long, 4, &body));
  std::string no_digits = good;
  no_digits.replace(4, 8, std::string(8, '\0'));
  EXPECT_FALSE(UnencryptHeader(no_digits, 4, &body));
  // Ten bytes end inside that length field.
  EXPECT_FALSE(UnencryptHeader(good.substr(0, 10), 4, &body));
  EXPECT_FALSE(UnencryptInputBuffer("plain"));
}

}  // namespace
