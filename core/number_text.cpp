#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/data.h"

namespace {
// A number text has room for 100 characters.
constexpr int kNumberTextRoom = 100;
}  // namespace

std::string NumberToText(double number) {
  // The range test comes first: converting an out-of-range double to an integer is undefined.
  if (number >= static_cast<double>(INT32_MIN) && number <= static_cast<double>(INT32_MAX) &&
      static_cast<double>(static_cast<int32_t>(number)) == number)
    return std::to_string(static_cast<int32_t>(number));
  if (!std::isfinite(number)) return "ERROR";
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%30.10f", number);
  if (n < 0 || n >= kNumberTextRoom) return "ERROR";
  std::string_view text(buf, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '0' || text.back() == ' ')) text.remove_suffix(1);
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string PutNumberIntoString(double number) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", number);
  return buf;
}
