#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/data.h"
#include "core/mystring.h"

namespace {

constexpr int kDecimals = 10;

// Rounds a fixed-notation decimal text at the tenth decimal, half away from zero.
void RoundDecimalText(std::string& text) {
  std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point - 1 <= kDecimals) return;
  bool up = text[point + kDecimals + 1] >= '5';
  text.resize(point + kDecimals + 1);
  if (!up) return;
  std::size_t first_digit = text[0] == '-' ? 1 : 0;
  for (std::size_t i = text.size(); i-- > first_digit;) {
    if (text[i] == '.') continue;
    if (text[i] != '9') {
      ++text[i];
      return;
    }
    text[i] = '0';
  }
  text.insert(first_digit, 1, '1');
}

// The shortest round-trip digits of the number written out in fixed notation.
std::string ShortestFixed(double number) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  if (ec != std::errc()) return "ERROR";
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out = text[0] == '-' ? "-" : "";
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(out.size(), e - out.size()))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  long count = static_cast<long>(digits.size());
  if (point <= 0) out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  else if (point >= count) out += digits + std::string(static_cast<std::size_t>(point - count), '0');
  else out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  return out;
}

// A number of at most four decimals below 1e9 in magnitude, the usual result of money and
// measures: its shortest round-trip digits are those of the fewest decimals that read back as the
// number, and one division tells that exactly. None needs rounding at the tenth decimal. False
// for any other number.
bool WriteShortDecimal(double number, std::string& out, double* reads_as) {
  double magnitude = std::fabs(number);
  if (!(magnitude < 1e9)) return false;
  constexpr std::int64_t kScales[] = {10, 100, 1000, 10000};
  for (std::size_t decimals = 1; decimals <= std::size(kScales); ++decimals) {
    auto scale = static_cast<double>(kScales[decimals - 1]);
    double units = std::round(magnitude * scale);
    if (units / scale != magnitude) continue;
    auto count = static_cast<std::int64_t>(units);
    std::string fraction = std::to_string(count % kScales[decimals - 1]);
    out = number < 0 ? "-" : "";
    out += std::to_string(count / kScales[decimals - 1]);
    out += '.';
    out.append(decimals - fraction.size(), '0');
    out += fraction;
    // As the number reader adds them: the decimals are read correctly rounded, as the division
    // rounds them.
    double read =
        static_cast<double>(count / kScales[decimals - 1]) + static_cast<double>(count % kScales[decimals - 1]) / scale;
    *reads_as = number < 0 ? -read : read;
    return true;
  }
  return false;
}

// Numbers with a fraction, or beyond the whole numbers WriteNumberText writes itself. Not
// inlined, so that the whole numbers need little of the call.
[[gnu::noinline]] bool WriteFractionText(double number, std::string& out, double* reads_as) {
  if (!std::isfinite(number) || std::fabs(number) >= 1e88) {
    out = "ERROR";
    return false;
  }
  // Below 1e-11 nothing reaches the tenth decimal; the sign stays, as "%30.10f" keeps it.
  if (std::fabs(number) < 1e-11) {
    out = number < 0 ? "-0" : "0";
    return false;
  }
  if (WriteShortDecimal(number, out, reads_as)) return true;
  out = ShortestFixed(number);
  RoundDecimalText(out);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return false;
}

}  // namespace

void WriteWholeNumberText(long long whole, std::string& out) {
  char digits[24];
  // 32-bit digits where they fit: cheaper than 64-bit ones.
  auto written = whole >= INT32_MIN && whole <= INT32_MAX
                     ? std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(whole))
                     : std::to_chars(digits, digits + sizeof digits, whole);
  // clear and append: cheaper than assign, which allows for overlapping text.
  out.clear();
  out.append(std::string_view(digits, written.ptr));
}

// The shortest round-trip decimal form is rounded, not the binary value: "%30.10f" would show
// binary noise ("1234567.1000000001").
bool WriteNumberText(double number, std::string& out, double* reads_as) {
  // Below 2^53 a whole number's shortest round-trip digits are its exact digits; -0 is "0".
  if (std::fabs(number) < 9007199254740992.0) {
    auto whole = static_cast<long long>(number);
    if (static_cast<double>(whole) == number) {
      WriteWholeNumberText(whole, out);
      return false;
    }
  }
  return WriteFractionText(number, out, reads_as);
}

std::string NumberToText(double number) {
  std::string text;
  double reads_as = 0;
  WriteNumberText(number, text, &reads_as);
  return text;
}
