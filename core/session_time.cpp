#include "core/session_time.h"

#include <ctime>

#include "core/data.h"
#include "core/mystring.h"

namespace {

// A run of one to four digits ended by `separator` (or by the end of the text when it is 0).
bool ReadField(std::string_view& text, char separator, int* value) {
  std::size_t i = 0;
  *value = 0;
  while (i < text.size() && i < 4 && IsAsciiDigit(static_cast<unsigned char>(text[i])))
    *value = *value * 10 + (text[i++] - '0');
  if (i == 0) return false;
  if (separator == 0) {
    text.remove_prefix(i);
    return text.empty();
  }
  if (i >= text.size() || text[i] != separator) return false;
  text.remove_prefix(i + 1);
  return true;
}

int MonthLength(int month, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 ? 29 : lengths[month - 1];
}

}  // namespace

bool DateTimeTextToSeconds(std::string_view text, std::int64_t* seconds) {
  int month, day, year, hour, minute;
  if (!ReadField(text, '/', &month) || !ReadField(text, '/', &day) || !ReadField(text, ' ', &year) ||
      !ReadField(text, ':', &hour) || !ReadField(text, 0, &minute))
    return false;
  // Two-digit years as the date texts read them; four-digit years stand for themselves.
  if (year <= 20) year += 2000;
  else if (year <= 99) year += 1900;
  else if (year < 1900) return false;
  if (month < 1 || month > 12 || day < 1 || day > MonthLength(month, year) || hour > 23 || minute > 59) return false;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // The text keeps only the minute: the save came at its end at the latest, so a session lives
  // its whole lifetime after it.
  local.tm_sec = 60;
  local.tm_isdst = -1;
  std::time_t clock = std::mktime(&local);
  if (clock == static_cast<std::time_t>(-1)) return false;
  *seconds = static_cast<std::int64_t>(clock);
  return true;
}
