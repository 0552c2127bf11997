/*
 * Tests, reads and combines numbers held to the magnitude kNumberLimit. ReadNumberText tries the
 * one-pass reader first and falls back to IsLegalNumber followed by ParseNumberWithErrorCheck;
 * that order matters because the parser does not report bad syntax. The arithmetic functions test
 * their operands before computing, so a refused result leaves *returnvalue untouched.
 */
#include "core/number_model.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/mystring.h"

int IsLegalNumber(std::string_view check) {
  std::size_t begin = 0, end = check.size();
  while (end > begin && IsAsciiSpace(static_cast<unsigned char>(check[end - 1]))) --end;
  while (begin < end && IsAsciiSpace(static_cast<unsigned char>(check[begin]))) ++begin;
  std::string_view s = check.substr(begin, end - begin);
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  // Nothing is left after the blanks and the sign, so an empty text, blanks alone and "-" are
  // refused.
  if (i == s.size()) return 0;
  auto digit = [&](std::size_t k) { return IsAsciiDigit(static_cast<unsigned char>(s[k])); };
  if (s[i] == '.') {
    ++i;
    // A '.' with no whole part needs a digit after it: "." and "-." fail, while "5." passes
    // through the branch below.
    if (i == s.size()) return 0;
    for (; i < s.size(); ++i)
      if (!digit(i)) return 0;
    return 1;
  }
  for (; i < s.size() && s[i] != '.'; ++i)
    if (!digit(i)) return 0;
  if (i < s.size()) ++i;  // the '.'
  for (; i < s.size(); ++i)
    if (!digit(i)) return 0;
  return 1;
}

int ParseNumberWithErrorCheck(double* returnvalue, std::string_view inputstring) {
  std::size_t i = 0, n = inputstring.size();
  while (i < n && IsAsciiSpace(static_cast<unsigned char>(inputstring[i]))) ++i;
  bool negative = false;
  if (i < n && inputstring[i] == '-') {
    negative = true;
    ++i;
  }
  // The whole part digit by digit, so that it never passes the limit.
  double whole = 0;
  for (; i < n && IsAsciiDigit(static_cast<unsigned char>(inputstring[i])); ++i) {
    double d = inputstring[i] - '0';
    // Tested before the multiplication: at 1e12 a further digit 0 gives exactly 1e13 and passes,
    // while a further digit 1 fails the second test, since 1e13 > 1e13 - 1.
    if (whole > kNumberLimit / 10) return kParseTooBig;
    whole *= 10;
    if (whole > kNumberLimit - d) return kParseTooBig;
    whole += d;
  }
  double fraction = 0;
  if (i < n) {
    std::size_t k = i;
    while (k < n && IsAsciiSpace(static_cast<unsigned char>(inputstring[k]))) ++k;
    const char* first = inputstring.data() + k;
    const char* last = inputstring.data() + n;
    // The rest starts at the '.', so ".25" reads as 0.25. Trailing blanks or a lone '.' give an
    // error from from_chars, which counts as no fraction.
    if (std::from_chars(first, last, fraction).ec != std::errc()) fraction = 0;
  }
  if (whole == kNumberLimit && fraction > 0) return kParseTooBig;
  double value = whole + fraction;
  *returnvalue = negative ? -value : value;
  return kParseOk;
}

int ParseNumberWithErrorCheck(double* returnvalue, const char* inputstring) {
  // Must come before the string_view is built, since its constructor would measure the length of a
  // null pointer.
  if (!inputstring) return kParseTooBig;
  return ParseNumberWithErrorCheck(returnvalue, std::string_view(inputstring));
}

int ReadNumberText(std::string_view text, double* value) {
  if (ReadPlainWholeNumber(text, value)) return kParseOk;
  return ReadOtherNumberText(text, value);
}

int ReadOtherNumberText(std::string_view text, double* value) {
  if (!IsLegalNumber(text)) return -1;
  return ParseNumberWithErrorCheck(value, text);
}

// The negated range test also turns away NaN, for which every comparison is false. Within the
// range the cast drops the fraction: 2.5 becomes 2, differs from the argument and gives 0.
int IsLongTest(double test) {
  // Range first: converting an out-of-range double to an integer is undefined.
  if (!(test >= static_cast<double>(INT32_MIN) && test <= static_cast<double>(INT32_MAX))) return 0;
  return static_cast<double>(static_cast<int32_t>(test)) == test ? 1 : 0;
}

int AddWithErrorCheck(double* returnvalue, double arg1, double arg2) {
  bool same_sign = (arg1 > 0 && arg2 > 0) || (arg1 < 0 && arg2 < 0);
  // Only operands of the same sign can add up to a greater magnitude. For 6e12 + 5e12, 6e12 > 1e13
  // - 5e12 holds, so 1 is returned.
  if (same_sign && std::fabs(arg1) > kNumberLimit - std::fabs(arg2)) return 1;
  *returnvalue = arg1 + arg2;
  return 0;
}

int SubtractWithErrorCheck(double* returnvalue, double arg1, double arg2) {
  bool opposite_sign = (arg1 < 0 && arg2 > 0) || (arg1 > 0 && arg2 < 0);
  if (opposite_sign && std::fabs(arg1) > kNumberLimit - std::fabs(arg2)) return 1;
  *returnvalue = arg1 - arg2;
  return 0;
}

int MultiplyWithErrorCheck(double* returnvalue, double arg1, double arg2) {
  double a = std::fabs(arg1), b = std::fabs(arg2);
  // A factor of at most 1 cannot enlarge the other, and skipping it also keeps a zero out of the
  // division. For 4e6 * 3e6 the bound is about 3.33e6, so the product is refused.
  if (a > 1 && b > 1 && a > kNumberLimit / b) return 1;
  *returnvalue = arg1 * arg2;
  return 0;
}

int DivideWithErrorCheck(double* returnvalue, double arg1, double arg2) {
  // Only a divisor below 1 makes the quotient larger than the dividend: 1e12 / 0.05 is refused
  // because 1e12 > 5e11.
  double a = std::fabs(arg1), b = std::fabs(arg2);
  // A zero divisor is an overflow even for 0 / 0, so no NaN is ever stored.
  if (b == 0 || (b < 1 && a > kNumberLimit * b)) return 1;
  *returnvalue = arg1 / arg2;
  return 0;
}
