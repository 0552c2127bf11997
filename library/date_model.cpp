/*
 * Turns date and time texts into checked components, and those into clock values or day numbers.
 * ParseDateAndTime cuts a text with the Tokenizer and hands each part to its range parser; -1
 * marks a component that is absent or invalid. The clock conversions meet in LocalClockValue,
 * which leaves most carrying and daylight saving to mktime, while DayNumber works by arithmetic
 * alone and needs no time zone. ReadDateText connects this to Data values.
 */
#include "library/date_model.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/data.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

namespace {

// Splits a copy of a text the way the standard tokenizer does: separators before a part are
// skipped, a part ends at the next separator, which is consumed.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}
  // Runs of separators collapse, so an empty part is never returned. The parts are views into the
  // caller's text, which must outlive them.
  std::optional<std::string_view> Next(std::string_view separators) {
    while (pos_ < text_.size() && separators.find(text_[pos_]) != std::string_view::npos) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    std::size_t start = pos_;
    while (pos_ < text_.size() && separators.find(text_[pos_]) == std::string_view::npos) ++pos_;
    std::string_view part = text_.substr(start, pos_ - start);
    if (pos_ < text_.size()) ++pos_;
    return part;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// -1 is the failure mark, so low must not be negative.
int ParseInRange(std::string_view text, long low, long high) {
  long value;
  if (!ParseWholeNumber(text, &value) || value < low || value > high) return -1;
  return static_cast<int>(value);
}

constexpr long kClockMax = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool ParseWholeNumber(std::string_view text, long* value) {
  double number;
  if (!IsLegalNumber(text) || ParseNumberWithErrorCheck(&number, text) == kParseTooBig || !IsLongTest(number))
    return false;
  *value = static_cast<std::int32_t>(number);
  return true;
}

int ParseMonth(std::string_view text) { return ParseInRange(text, 1, 12); }
int ParseDay(std::string_view text) { return ParseInRange(text, 1, 31); }
int ParseHour(std::string_view text) { return ParseInRange(text, 0, 23); }
int ParseMinute(std::string_view text) { return ParseInRange(text, 0, 59); }

// Short years pivot at 20: 20 gives 2020 and 21 gives 1921. Numbers from 100 to 1899 and above
// 2077 are refused.
int ParseYear(std::string_view text) {
  long value;
  if (!ParseWholeNumber(text, &value)) return -1;
  if (value >= 0 && value <= 20) return static_cast<int>(2000 + value);
  if (value >= 21 && value <= 99) return static_cast<int>(1900 + value);
  if (value >= 1900 && value <= 2077) return static_cast<int>(value);
  return -1;
}

int ParseDateAndTime(std::string_view datestring, int* month, int* day, int* year, int* hour, int* minute) {
  *month = *day = *year = *hour = *minute = -1;
  Tokenizer parts(datestring);
  // A slash anywhere selects the date form; without one the text is read as hour:minute.
  if (datestring.find('/') != std::string_view::npos) {
    struct Step {
      const char* separators;
      int (*parse)(std::string_view);
      int* target;
    };
    const Step steps[] = {{"/", ParseMonth, month},
                          {"/", ParseDay, day},
                          {" \n", ParseYear, year},
                          {":", ParseHour, hour},
                          {" \n", ParseMinute, minute}};
    // For 2/29/96 10:30 the steps cut 2, 29, 96, 10 and 30, and the year becomes 1996. A text that
    // ends early leaves the remaining targets at -1.
    for (const Step& step : steps) {
      std::optional<std::string_view> part = parts.Next(step.separators);
      if (!part) break;
      *step.target = step.parse(*part);
    }
  } else if (std::optional<std::string_view> part = parts.Next(":")) {
    *hour = ParseHour(*part);
    if ((part = parts.Next(" \n"))) *minute = ParseMinute(*part);
  }

  bool hasmonth = *month != -1, hasday = *day != -1, hasyear = *year != -1;
  if (!hasmonth && !hasday && !hasyear && *hour == -1 && *minute == -1) return -1;
  if ((hasmonth || hasday || hasyear) && !(hasmonth && hasday && hasyear)) return -1;
  // Past the check above the date is either complete or wholly absent, and an absent month of -1
  // matches none of the months tested here.
  if (*month == 2 && *day > 28 && !(IsLeapYear(*year) && *day == 29)) return -1;
  if ((*month == 4 || *month == 6 || *month == 9 || *month == 11) && *day > 30) return -1;
  if ((*hour == -1) != (*minute == -1)) return -1;
  return 0;
}

int IsLeapYear(int year) { return year % 4 == 0 ? 1 : 0; }

// The default also answers for months outside 1..12, so a month that may have run over must be
// carried before the call.
int DaysInMonth(int month, int year) {
  switch (month) {
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

long NumberSecondsWithTime(int day, int month, int year, int hour, int minute) {
  return LocalClockValue(day, month, year, hour == -1 ? 0 : hour, minute == -1 ? 0 : minute);
}

long LocalClockValue(int day, int month, int year, int hour, int minute) {
  int monthindex = month - 1;
  // Month 0 of 2000 has index -1, so years is 1 and the result is index 11 of 1999, December.
  if (monthindex < 0) {
    int years = (-monthindex + 11) / 12;
    monthindex += 12 * years;
    year -= years;
  }
  std::tm broken{};
  broken.tm_year = year - 1900;
  broken.tm_mon = monthindex;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = minute;
  broken.tm_sec = 1;
  // -1 lets mktime decide whether daylight saving applies at that moment.
  broken.tm_isdst = -1;
  std::time_t seconds = std::mktime(&broken);
  if (seconds < 0 || seconds > kClockMax) return -1;
  return static_cast<long>(seconds);
}

long NumberSeconds(int day, int month, int year) { return NumberSecondsWithTime(day, month, year, 0, 0); }

bool LocalTime(long seconds, std::tm* out) {
  std::time_t t = seconds;
  return localtime_r(&t, out) != nullptr;
}

long DayNumber(int day, int month, int year) {
  long m = month - 1;
  long carry = m >= 0 ? m / 12 : -((11 - m) / 12);  // floor(m / 12)
  long y = year + carry;
  m = m - 12 * carry + 1;
  // Days from civil (proleptic Gregorian) of the first of the month.
  y -= m <= 2;
  // Years are counted from March here, which puts the leap day last. For 1970-01-01, y is 1969,
  // era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + day - 1;
}

bool ReadDateText(const Data* value, DateText* date) {
  if (DataIsTable(value)) return false;
  return ParseDateAndTime(value->first(), &date->month, &date->day, &date->year, &date->hour, &date->minute) == 0;
}

// A time alone, such as 10:30, is true as well.
Data* CheckDate(const Data* timestruct) {
  DateText date;
  return DataCreateBool(ReadDateText(timestruct, &date));
}
