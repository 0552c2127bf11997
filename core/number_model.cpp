#include "core/number_model.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/mystring.h"

int IsLegalNumber(std::string_view check) {
  std::size_t begin = 0, end = check.size();
  while (end > begin && IsAsciiSpace(static_cast<unsigned char>(check[end - 1]))) --end;
  while (begin < end && IsAsciiSpace(static_cast<unsigned char>(check[begin]))) ++begin;
  std::string_view s = check.substr(begin, end - begin);
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i == s.size()) return 0;
  auto digit = [&](std::size_t k) { return IsAsciiDigit(static_cast<unsigned char>(s[k])); };
  if (s[i] == '.') {
    ++i;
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
    if (std::from_chars(first, last, fraction).ec != std::errc()) fraction = 0;
  }
  if (whole == kNumberLimit && fraction > 0) return kParseTooBig;
  double value = whole + fraction;
  *returnvalue = negative ? -value : value;
  return kParseOk;
}

int ParseNumberWithErrorCheck(double* returnvalue, const char* inputstring) {
  if (!inputstring) return kParseTooBig;
  return ParseNumberWithErrorCheck(returnvalue, std::string_view(inputstring));
}

namespace {

static_assert(std::endian::native == std::endian::little, "the digit reader loads bytes first-lowest");

std::uint64_t LoadFour(std::string_view text) {
  std::uint32_t four;
  std::memcpy(&four, text.data(), sizeof four);
  return four;
}

// The value of 1 to 8 digit characters, or kNoDigits when one of them is no digit. The bytes are
// checked and converted eight at a time: no loop, no branch per digit.
constexpr std::uint64_t kNoDigits = ~std::uint64_t{0};
std::uint64_t UpToEightDigits(std::string_view text) {
  std::size_t n = text.size();
  std::uint64_t bytes;
  if (n >= 4) {
    // Two loads that overlap in the middle cover every byte once or twice, each at its own place.
    bytes = LoadFour(text) | (LoadFour(text.substr(n - 4)) << (8 * (n - 4)));
  } else {
    auto at = [&](std::size_t k) { return std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * k); };
    bytes = at(0) | at(n / 2) | at(n - 1);
  }
  // Digits to the high bytes, '0's below them: leading zeros add nothing.
  unsigned shift = static_cast<unsigned>(8 * (8 - n));
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  bytes = (bytes << shift) | (kZeros & ((std::uint64_t{1} << shift) - 1));
  // Every byte 0x30-0x39: the high half is 3, and adding 6 does not carry into it.
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
  if ((bytes & kHigh) != kZeros || ((bytes + 0x0606060606060606) & kHigh) != kZeros) return kNoDigits;
  bytes -= kZeros;
  bytes = (bytes * 10 + (bytes >> 8)) & 0x00FF00FF00FF00FF;
  bytes = (bytes * 100 + (bytes >> 16)) & 0x0000FFFF0000FFFF;
  return (bytes * 10000 + (bytes >> 32)) & 0xFFFFFFFF;
}

}  // namespace

int ReadNumberText(std::string_view text, double* value) {
  // A plain whole number of up to 16 digits, the usual case, is read without the general pass.
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  if (!digits.empty() && digits.size() <= 16) {
    std::uint64_t whole = UpToEightDigits(digits.substr(0, digits.size() > 8 ? digits.size() - 8 : digits.size()));
    if (whole != kNoDigits && digits.size() > 8) {
      std::uint64_t low = UpToEightDigits(digits.substr(digits.size() - 8));
      whole = low == kNoDigits ? kNoDigits : whole * 100000000 + low;
    }
    if (whole != kNoDigits) {
      if (whole > static_cast<std::uint64_t>(kNumberLimit)) return kParseTooBig;
      double number = static_cast<double>(whole);
      *value = negative ? -number : number;
      return kParseOk;
    }
  }
  if (!IsLegalNumber(text)) return -1;
  return ParseNumberWithErrorCheck(value, text);
}

int IsLongTest(double test) {
  // Range first: converting an out-of-range double to an integer is undefined.
  if (!(test >= static_cast<double>(INT32_MIN) && test <= static_cast<double>(INT32_MAX))) return 0;
  return static_cast<double>(static_cast<int32_t>(test)) == test ? 1 : 0;
}

int AddWithErrorCheck(double* returnvalue, double arg1, double arg2) {
  bool same_sign = (arg1 > 0 && arg2 > 0) || (arg1 < 0 && arg2 < 0);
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
  if (a > 1 && b > 1 && a > kNumberLimit / b) return 1;
  *returnvalue = arg1 * arg2;
  return 0;
}

int DivideWithErrorCheck(double* returnvalue, double arg1, double arg2) {
  double a = std::fabs(arg1), b = std::fabs(arg2);
  // A zero divisor is an overflow even for 0 / 0, so no NaN is ever stored.
  if (b == 0 || (b < 1 && a > kNumberLimit * b)) return 1;
  *returnvalue = arg1 / arg2;
  return 0;
}
