/*
 * Checks the byte form of whole numbers: 0 to 93 are one byte, the value plus 32, and larger ones
 * a '~' and five base-94 digits, highest first, each written the same way. Strings and streams are
 * both tested.
 */
#include "core/int_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(IntString, BytesOfTheEncoding) {
  struct Case {
    std::int64_t value;
    std::string bytes;
  } cases[] = {
      {0, " "},
      {1, "!"},
      {93, "}"},
      {94, "~   ! "},  // digits 0, 0, 0, 1, 0
      {94 * 94, "~  !  "},
      {100000, "~  +=n"},  // 11 * 94^2 + 29 * 94 + 78
      {kIntStringMax, "~}}}}}"},
  };
  for (const Case& c : cases) {
    std::string out;
    WriteIntString(c.value, out);
    EXPECT_EQ(out, c.bytes) << c.value;
    ByteReader in{out};
    EXPECT_EQ(ReadIntString(in), c.value);
    EXPECT_EQ(in.remaining(), 0u);
  }
}

TEST(IntString, BytesOutsideTheCodeRangeAreDamage) {
  for (std::string bytes :
       {std::string(""), std::string("\x1f"), std::string("\x7f"), std::string("\xff"), std::string("\x80"),
        std::string("~"), std::string("~    "), std::string("~    ~"), std::string("~  \x10  ")}) {
    // Digits run from ' ' to '}', so a '~' in a digit's place is refused like a control byte.
    ByteReader in{bytes};
    EXPECT_EQ(ReadIntString(in), -1) << bytes;
  }
}

TEST(IntString, ReadingAndWritingAStream) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteIntString(5, file), 1);
  EXPECT_EQ(WriteIntString(1000, file), 1);
  std::rewind(file);
  EXPECT_EQ(ReadIntString(file), 5);
  EXPECT_EQ(ReadIntString(file), 1000);
  // Both values are used up, and the end of the stream answers as damage does.
  EXPECT_EQ(ReadIntString(file), -1);
  std::fclose(file);
}

}  // namespace
