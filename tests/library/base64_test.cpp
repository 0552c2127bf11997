#include "library/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(Base64, EncodingsWithAndWithoutCheckCharacter) {
  struct Case {
    std::string bytes;
    std::string plain;
    std::string checked;
  } cases[] = {
      {"abc", "YWJj", "aYWJj"},  // 24 + 22 + 9 + 35 = 90, 26 modulo 64
      {"\xff", "_w..", "v_w.."},
      {"ab", "YWI.", "2YWI."},
      {"", "", ""},  // no check character either
      {std::string("\0\0\0\xfb\xff", 5), "AAAA-_8.", "5AAAA-_8."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode64(c.bytes, false), c.plain) << c.plain;
    EXPECT_EQ(Encode64(c.bytes, true), c.checked) << c.checked;
    EXPECT_EQ(Encode64size(c.bytes.size(), false), c.plain.size()) << c.plain;
    EXPECT_EQ(Encode64size(c.bytes.size(), true), c.checked.size()) << c.checked;
    EXPECT_EQ(Decode64(c.plain), c.bytes) << c.plain;
  }
}

TEST(Base64, RoundTripOfEveryLengthBehindTheCheckCharacter) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 200; ++length) {
    std::string bytes(length, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string checked = Encode64(bytes, true);
    ASSERT_EQ(checked.size(), Encode64size(length, true));
    EXPECT_EQ(Decode64(std::string_view(checked).substr(checked.empty() ? 0 : 1)), bytes) << length;
    EXPECT_EQ(Decode64(Encode64(bytes, false)), bytes) << length;
  }
}

TEST(Base64, DecodingOddTextStaysWithinIt) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"YWJ.", "ab"},  // only the fourth character a pad: two bytes
      {"YW", "a"},     // a short last group counts its missing characters as pads
      {"YWJ", "ab"},
      {"YWJjY", "abc"},  // a lone sixth of a byte gives nothing
      {"*", ""},
      {"****", "\xfc\xf0\xbf"},  // outside the alphabet every value is -1
      {"A*A.", std::string("\0\xf0", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode64(c.text), c.bytes) << c.text;
}

}  // namespace
