#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/data.h"
#include "core/mystring.h"
#include "library/number_model.h"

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

}  // namespace

// The shortest round-trip decimal form is rounded, not the binary value: "%30.10f" would show
// binary noise ("1234567.1000000001").
std::string NumberToText(double number) {
  if (IsLongTest(number)) return std::to_string(static_cast<std::int32_t>(number));
  if (!std::isfinite(number) || std::fabs(number) >= 1e88) return "ERROR";
  // Below 1e-11 nothing reaches the tenth decimal; the sign stays, as "%30.10f" keeps it.
  if (std::fabs(number) < 1e-11) return number < 0 ? "-0" : "0";
  char buffer[160];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  if (ec != std::errc()) return "ERROR";
  std::string text(buffer, end);
  RoundDecimalText(text);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string PutNumberIntoString(double number) { return Fmt("%f", number); }
