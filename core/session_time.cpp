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

namespace {

struct DateTimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

bool ReadDateTimeText(std::string_view text, DateTimeFields* f) {
  if (!ReadField(text, '/', &f->month) || !ReadField(text, '/', &f->day) || !ReadField(text, ' ', &f->year) ||
      !ReadField(text, ':', &f->hour) || !ReadField(text, 0, &f->minute))
    return false;
  // Two-digit years as the date texts read them; four-digit years stand for themselves.
  if (f->year <= 20) f->year += 2000;
  else if (f->year <= 99) f->year += 1900;
  else if (f->year < 1900) return false;
  return f->month >= 1 && f->month <= 12 && f->day >= 1 && f->day <= MonthLength(f->month, f->year) && f->hour <= 23 &&
         f->minute <= 59;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

bool DateTimeTextToSeconds(std::string_view text, std::int64_t* seconds) {
  DateTimeFields f;
  if (!ReadDateTimeText(text, &f)) return false;
  std::tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  // The text keeps only the minute: the save came at its end at the latest, so a session lives
  // its whole lifetime after it.
  local.tm_sec = 60;
  local.tm_isdst = -1;
  std::time_t clock = std::mktime(&local);
  if (clock == static_cast<std::time_t>(-1)) return false;
  *seconds = static_cast<std::int64_t>(clock);
  return true;
}

bool DateTimeTextToSecondsWithOffset(std::string_view text, long utc_offset, std::int64_t* seconds) {
  DateTimeFields f;
  if (!ReadDateTimeText(text, &f)) return false;
  *seconds = DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + 60 - utc_offset;
  return true;
}

long UtcOffsetAt(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  return localtime_r(&t, &local) ? local.tm_gmtoff : 0;
}
