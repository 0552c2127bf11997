/*
 * Checks how text becomes a number and how results are held to a limit of 1e13 either side of
 * zero. IsLegalNumber tests the syntax and ParseNumberWithErrorCheck the size, and ReadNumberText
 * must answer as those two in turn would, which is shown by comparing them over fixed,
 * byte-by-byte and random texts. The arithmetic functions return 0 with a result written, or 1
 * with none.
 */
#include "core/number_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

TEST(NumberModel, LegalNumberTexts) {
  struct Case {
    const char* text;
    int legal;
  };
  // Blanks may stand around a number but not inside it, and a point needs a digit on at least one
  // side; a plus sign, an exponent or a comma makes the text illegal.
  const Case cases[] = {
      {"5.", 1},
      {".5", 1},
      {" -3.25 ", 1},
      {"007", 1},
      {"-.5", 1},
      {"\t12\r\n", 1},
      {"0", 1},
      {"99999999999999999999", 1},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {".", 0},
      {"-.", 0},
      {"+5", 0},
      {"1e3", 0},
      {"5..1", 0},
      {"1 000", 0},
      {"12a", 0},
      {"1,000", 0},
      {"--1", 0},
      {"- 1", 0},
      {"5.-", 0},
      {"\xe9"
       "5",
       0},
      {"5\xa0", 0},
      {"1.2.3", 0},
      {".5.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLegalNumber(c.text), c.legal) << '"' << c.text << '"';
}

TEST(NumberModel, ParseAtTheLimit) {
  struct Case {
    const char* text;
    int code;
    double value;
  };
  const Case cases[] = {
      {"10000000000000", kParseOk, 1e13},
      {"-10000000000000", kParseOk, -1e13},
      {"9999999999999.75", kParseOk, 9999999999999.75},
      {"0000000000000000000001", kParseOk, 1},
      {" -3.25 ", kParseOk, -3.25},
      {"5.", kParseOk, 5},
      {".5", kParseOk, 0.5},
      {"10000000000001", kParseTooBig, 0},
      {"10000000000000.5", kParseTooBig, 0},
      {"-10000000000001", kParseTooBig, 0},
      {"20000000000000", kParseTooBig, 0},
      {"100000000000000", kParseTooBig, 0},
  };
  for (const Case& c : cases) {
    double value = -12345;
    EXPECT_EQ(ParseNumberWithErrorCheck(&value, c.text), c.code) << c.text;
    if (c.code == kParseOk) { EXPECT_EQ(value, c.value) << c.text; }
  }
  double value = 0;
  // Null gets the same code as a number beyond the limit, so the code alone does not tell the two
  // apart.
  EXPECT_EQ(ParseNumberWithErrorCheck(&value, static_cast<const char*>(nullptr)), kParseTooBig);
  ASSERT_EQ(ParseNumberWithErrorCheck(&value, "-0"), kParseOk);
  EXPECT_EQ(value, 0);
  // The comparison with 0 holds for either zero; only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(value));
}

// The number must be whole and also fit 32 signed bits: 2147483647 passes, 2147483648 does not.
TEST(NumberModel, WholeNumbers) {
  EXPECT_EQ(IsLongTest(3), 1);
  EXPECT_EQ(IsLongTest(-2147483648.0), 1);
  EXPECT_EQ(IsLongTest(2147483647.0), 1);
  EXPECT_EQ(IsLongTest(-0.0), 1);
  EXPECT_EQ(IsLongTest(2.5), 0);
  EXPECT_EQ(IsLongTest(3000000000.0), 0);
  EXPECT_EQ(IsLongTest(2147483648.0), 0);
  EXPECT_EQ(IsLongTest(-2147483649.0), 0);
  EXPECT_EQ(IsLongTest(1e300), 0);
  EXPECT_EQ(IsLongTest(std::nan("")), 0);
}

TEST(NumberModel, CheckedArithmetic) {
  using Op = int (*)(double*, double, double);
  struct Case {
    const char* name;
    Op op;
    double a, b;
    int code;
    double result;
  };
  // The result is what counts, not the operands: 3e13 + -2.5e13 = 5e12 passes, while 6e12 - -5e12
  // = 1.1e13 is refused. The limit itself is allowed, as in 9999999999999 + 1. Division by zero
  // gives the same code as a quotient that is too big, such as 2e6 / 0.0000001 = 2e13.
  const Case cases[] = {
      {"add to the limit", AddWithErrorCheck, 9999999999999, 1, 0, 1e13},
      {"add beyond", AddWithErrorCheck, 9999999999999, 2, 1, 0},
      {"add negatives beyond", AddWithErrorCheck, -9999999999999, -2, 1, 0},
      {"add opposite signs untested", AddWithErrorCheck, -6e12, 5e12, 0, -1e12},
      {"add opposite big", AddWithErrorCheck, 3e13, -2.5e13, 0, 5e12},
      {"subtract beyond", SubtractWithErrorCheck, 6e12, -5e12, 1, 0},
      {"subtract to the limit", SubtractWithErrorCheck, -5e12, 5e12, 0, -1e13},
      {"subtract same sign", SubtractWithErrorCheck, 9e12, 8e12, 0, 1e12},
      {"multiply small factor", MultiplyWithErrorCheck, 0.5, 1e13, 0, 5e12},
      {"multiply beyond", MultiplyWithErrorCheck, 4e6, 3e6, 1, 0},
      {"multiply to the limit", MultiplyWithErrorCheck, -2e6, 5e6, 0, -1e13},
      {"divide by small", DivideWithErrorCheck, 1, 0.0000001, 0, 10000000},
      {"divide beyond", DivideWithErrorCheck, 2e6, 0.0000001, 1, 0},
      {"divide by zero", DivideWithErrorCheck, 5, 0, 1, 0},
      {"divide zero by zero", DivideWithErrorCheck, 0, 0, 1, 0},
      {"divide", DivideWithErrorCheck, 7, 2, 0, 3.5},
  };
  for (const Case& c : cases) {
    // No case gives -777, so finding it afterwards shows that a refused operation wrote nothing.
    double result = -777;
    EXPECT_EQ(c.op(&result, c.a, c.b), c.code) << c.name;
    EXPECT_EQ(result, c.code == 0 ? c.result : -777) << c.name;
  }
}

namespace {

// What reading `text` must give: the syntax test, then the general parse.
void ExpectReadsAsTheGeneralParse(const std::string& text) {
  double expected = -777, got = -777;
  // The -1 stands for text that fails the syntax test and is not parsed at all. Both values start
  // at -777, so they also agree when neither reader writes one.
  int expected_code = IsLegalNumber(text) ? ParseNumberWithErrorCheck(&expected, text) : -1;
  // A failed ASSERT leaves this helper only; the loops calling it go on to the next text.
  ASSERT_EQ(ReadNumberText(text, &got), expected_code) << '"' << text << '"';
  // Bit for bit, so that -0 keeps its sign, and untouched when no value is given.
  ASSERT_EQ(std::signbit(got), std::signbit(expected)) << '"' << text << '"';
  ASSERT_EQ(got, expected) << '"' << text << '"';
}

}  // namespace

TEST(NumberModel, ReadingAgreesWithTheGeneralParse) {
  // Length is a poor guide to size here: "0010000000000000" is exactly 1e13 and allowed,
  // "0010000000000001" is one beyond it, and both have sixteen characters.
  const char* table[] = {
      "",
      "-",
      "0",
      "-0",
      "00",
      "-00",
      "7",
      "-7",
      "+7",
      " 7",
      "7 ",
      "\t7",
      "7\n",
      "- 7",
      "--7",
      "7.",
      "7.0",
      ".7",
      "-.7",
      "1e3",
      "12a",
      "a12",
      "1 2",
      "1,2",
      "0x1F",
      "9999999999999",
      "-9999999999999",
      "10000000000000",
      "-10000000000000",
      "10000000000001",
      "-10000000000001",
      "99999999999999",
      "9999999999999999",
      "-9999999999999999",
      "10000000000000000",
      "0000000000000001",
      "00000000000000001",
      "0010000000000000",
      "0010000000000001",
      "00000000",
      "12345678",
      "123456789",
      "1234567890123456",
      "12345678901234567",
      "99999999999999999999",
  };
  for (const char* text : table) ExpectReadsAsTheGeneralParse(text);

  // Every byte value at every place of texts up to 17 long, among digits and after a '-'.
  for (std::size_t length = 1; length <= 17; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (int byte = 0; byte < 256; ++byte)
        for (const char* sign : {"", "-"}) {
          std::string text = sign + std::string(length, '5');
          // The sign's length is added so that the count starts at the first digit: with "-" and
          // at = 0 the byte replaces text[1] and the minus stays. Byte 0 puts a NUL inside the
          // text, which a std::string carries along.
          text[std::string(sign).size() + at] = static_cast<char>(byte);
          ExpectReadsAsTheGeneralParse(text);
        }

  // Around the limit, with and without a sign and leading zeros.
  for (long long offset = -20; offset <= 20; ++offset)
    for (const char* before : {"", "-", "00", "-000"})
      ExpectReadsAsTheGeneralParse(before + std::to_string(10000000000000 + offset));

  // Random digit texts of every length, with signs, blanks, leading zeros and fractions around them.
  std::mt19937 random(12345);
  const char* befores[] = {"", "-", "+", " ", "-0", "000", " -"};
  // Each digit text is tried between all 7 x 6 = 42 pairs. At length 0 the pairs stand alone, so
  // "-" and ".5" make the legal "-.5" and "" with "" the empty text.
  const char* afters[] = {"", " ", ".", ".5", "x", "0"};
  for (std::size_t length = 0; length <= 20; ++length)
    for (int round = 0; round < 200; ++round) {
      std::string digits;
      for (std::size_t k = 0; k < length; ++k) digits += static_cast<char>('0' + random() % 10);
      for (const char* before : befores)
        for (const char* after : afters) ExpectReadsAsTheGeneralParse(before + digits + after);
    }
}
