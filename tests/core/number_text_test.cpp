#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/number_model.h"

TEST(NumberText, DataSetNumberWritesTheCellText) {
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      {3.0, "3"},
      {2.5, "2.5"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.3"},
      {1234567.1, "1234567.1"},  // no binary noise
      {-0.0, "0"},
      {2147483647.0, "2147483647"},
      {-2147483648.0, "-2147483648"},
      {2147483648.0, "2147483648"},  // beyond 32 bits
      {-3000000000.0, "-3000000000"},
      {1e10, "10000000000"},
      {1e13, "10000000000000"},
      {9999999999999.5, "9999999999999.5"},
      {1e-12, "0"},
      {-1e-12, "-0"},  // a negative value rounding to zero keeps its sign
      {-0.00000000004, "-0"},
      {0.00000000005, "0.0000000001"},  // half away from zero at the tenth decimal
      {-0.00000000005, "-0.0000000001"},
      {0.12345678904, "0.123456789"},
      {0.99999999999, "1"},
      {-9.99999999996, "-10"},
      {1.0 / 3.0, "0.3333333333"},
      {2.0 / 3.0, "0.6666666667"},
      {1e20, "100000000000000000000"},
      {1e23, "100000000000000000000000"},  // the shortest digits, not 99999999999999991611392
      {1.5e-5, "0.000015"},
      {-123.456, "-123.456"},
      {1e87, "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
      {1e88, "ERROR"},
      {-1e88, "ERROR"},
      {std::numeric_limits<double>::infinity(), "ERROR"},
      {-std::numeric_limits<double>::infinity(), "ERROR"},
      {std::nan(""), "ERROR"},
  };
  Data* d = DataCreateString("old");
  for (const Case& c : cases) {
    DataSetNumber(d, c.number);
    EXPECT_EQ(d->rows, 1);
    EXPECT_EQ(d->cols, 1);
    EXPECT_EQ(d->first(), c.text) << c.number;
  }
  DataFree(d);
}

// Whole numbers are written as their shortest round-trip fixed digits, on both sides of 2^31 and
// 2^53 and of every power of two and ten up to there.
TEST(NumberText, WholeNumbersAsTheirShortestDigits) {
  auto shortest = [](double number) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
  };
  std::vector<double> numbers;
  for (int power = 0; power <= 53; ++power)
    for (double base : {std::ldexp(1.0, power), power <= 15 ? std::pow(10.0, power) : 0.0})
      for (double offset = -3; offset <= 3; ++offset) numbers.push_back(base + offset);
  std::mt19937_64 random(54321);
  for (int round = 0; round < 20000; ++round) {
    int bits = static_cast<int>(random() % 54);
    numbers.push_back(static_cast<double>(random() >> (64 - std::max(bits, 1))));
  }
  for (double number : numbers)
    for (double sign : {1.0, -1.0}) {
      double whole = sign * number;
      if (whole == 0) continue;  // "0" for either zero, in the table above
      EXPECT_EQ(NumberToText(whole), shortest(whole)) << whole;
    }
}

// Numbers of a few decimals, and sums and products of them that land beside one, are written as
// their shortest round-trip fixed digits wherever those have at most ten decimals.
TEST(NumberText, ShortDecimalsAsTheirShortestDigits) {
  auto shortest = [](double number) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
  };
  std::vector<double> numbers = {0.1 + 0.2,       1234567.1,  0.0001,    0.00015,        999999999.9999,
                                 999999999.99995, 1e9 - 0.5,  1e9 + 0.5, 123456789.0001, 0.3 * 3,
                                 1.1 * 1.1,       4.35 * 100, 0.07 * 100};
  std::mt19937_64 random(777);
  const double scales[] = {1, 10, 100, 1000, 10000, 100000};
  for (int round = 0; round < 40000; ++round) {
    double scale = scales[random() % std::size(scales)];
    double a = static_cast<double>(random() % 2000000000) / scale;
    double b = static_cast<double>(random() % 100000) / scales[random() % std::size(scales)];
    numbers.insert(numbers.end(), {a, a + b, a - b, a * b, std::nextafter(a, 0.0), std::nextafter(a, 1e10)});
  }
  for (double number : numbers)
    for (double sign : {1.0, -1.0}) {
      double value = sign * number;
      std::string expected = shortest(value);
      std::size_t point = expected.find('.');
      if (std::floor(value) == value || std::fabs(value) < 1e-4 || point == std::string::npos ||
          expected.size() - point - 1 > 10)
        continue;  // whole numbers and rounded ones are tested above
      EXPECT_EQ(NumberToText(value), expected) << value;
    }
  // A value set to a number reads back as its text reads, to the last bit, however it was written.
  Data* d = DataCreateText();
  for (double number : numbers)
    for (double sign : {1.0, -1.0}) {
      DataSetNumber(d, sign * number);
      double kept = 0, read = 0;
      int code = DataReadNumber(d, &kept);
      ASSERT_EQ(code, ReadNumberText(d->first(), &read)) << d->first();
      if (code == kParseOk) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept), std::bit_cast<std::uint64_t>(read)) << d->first();
      }
    }
  DataFree(d);
}
