/*
 * Computes dates from other dates and answers questions about them. An operation reads its
 * arguments as texts, resolves offset and day words to numbers, adds them to the day, month, year,
 * hour or minute, and lets the clock conversion carry what runs over. OffsetTimeField, DayByWeek,
 * DayByMonth and DatePredicate hold the shared work; the public functions pick a mode for them.
 * The forms without a date run the dated form on a fresh Now or Today value through WithCurrent,
 * which frees that value afterwards. Failures come back as error values.
 */
#include "library/date_offsets.h"

#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "library/clock_offset.h"
#include "library/date_formats.h"
#include "library/date_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

namespace {

// The limit also keeps the int sums below from overflowing: 30,000 weeks are only 210,000 days.
constexpr long kOffsetLimit = 30000;

// The table test comes first because only the first cell is read. *n may already hold a number
// when the range test fails, so use it only on true.
bool ReadOffset(const Data* value, long* n) {
  return !DataIsTable(value) && ParseWholeNumber(value->first(), n) && *n >= -kOffsetLimit && *n <= kOffsetLimit;
}

// A date text with a date part that the clock can hold, with its local breakdown.
bool ReadClockDate(const Data* value, DateText* date, std::tm* local) {
  if (!ReadDateText(value, date) || !date->HasDate()) return false;
  // The time of day is left out on purpose: callers want the weekday of the date, and the
  // breakdown is that of the day's start.
  long seconds = NumberSeconds(date->day, date->month, date->year);
  return seconds != -1 && LocalTime(seconds, local);
}

// Normalizes a month outside 1..12 by carrying whole years.
void CarryMonth(int* month, int* year) {
  // The negative branch rounds down, which plain division would not. Month 14 has index 13, carry
  // 1 and becomes 2; month 0 has index -1, carry -1 and becomes 12 of the year before.
  int index = *month - 1;
  int carry = index >= 0 ? index / 12 : -((11 - index) / 12);
  *year += carry;
  *month = index - 12 * carry + 1;
}

// Tells words from numbers. A number stands for the same day in every month, while a word may have
// to be resolved again once the month or year has moved.
bool IsDayWord(const Data* word) {
  std::string w = GetUpperString(word->first());
  return w == "FIRST" || w == "THIS" || w == "LAST" || w == "END";
}

Data* DateResult(Variables& vars, long seconds, TimeFormatter timefunction) {
  if (seconds == -1) return DataDateOutOfBoundsError();
  return GeneralDefaultTimeFunction(vars, seconds, 0, timefunction, TagResults::kNone);
}

// ADDHOURS and ADDMINUTES: one field of the date and time raised by n; a text without a date,
// or one the clock cannot hold, is moved as a time of 1 January 1996.
Data* OffsetTimeField(Variables& vars, const Data* timestruct, const Data* offsetstruct, bool hours,
                      Data* (*failure)()) {
  long n;
  DateText date;
  if (DataIsTable(timestruct) || !ReadOffset(offsetstruct, &n) || !ReadDateText(timestruct, &date)) return failure();
  // A missing time counts as midnight.
  int hour = date.HasTime() ? date.hour : 0, minute = date.HasTime() ? date.minute : 0;
  int newhour = hours ? hour + static_cast<int>(n) : hour;
  int newminute = hours ? minute : minute + static_cast<int>(n);
  if (date.HasDate()) {
    // The raised hour or minute may be -1 as a real value: 0:30 less one hour is hour -1, which
    // must become 23:30 of the day before. NumberSecondsWithTime would take that -1 for an absent
    // hour and use 0.
    long seconds = LocalClockValue(date.day, date.month, date.year, newhour, newminute);
    if (seconds != -1) return DateResult(vars, seconds, FormatFullDateAndTime);
  }
  // Only the time is written here, so the day it lands on does not show: 23:00 plus 2 hours is
  // hour 25, which gives 1:00. The 1996 date leaves room on both sides, as 30,000 hours are 1,250
  // days.
  long seconds = LocalClockValue(1, 1, 1996, newhour, newminute);
  if (seconds == -1) return failure();
  return GeneralDefaultTimeFunction(vars, seconds, 0, FormatFullTime, TagResults::kNone);
}

// The week's Sunday moved by k weeks, plus the chosen weekday; `next` moves on a week when
// that weekday is not after the date's own.
Data* DayByWeek(Variables& vars, const Data* datestruct, const Data* weekstruct, const Data* daystruct, bool next) {
  DateText date;
  std::tm local;
  int k;
  if (DataIsTable(weekstruct) || DataIsTable(daystruct) || !ReadClockDate(datestruct, &date, &local) ||
      !CalculateWeekOffset(weekstruct, &k))
    return DataWeekOffsetError();
  // tm_wday counts from 0 for Sunday while the day words count from 1, hence w + 1 for THIS and in
  // the comparison below.
  int w = local.tm_wday;
  int d = CalculateDayOfWeek(daystruct, w + 1);
  if (d == -1) return DataDayOffsetError();
  if (next && w + 1 >= d) ++k;
  // For Wednesday the 10th, w is 3; with k 0 and MONDAY, d is 2 and the day is 10 - 3 + 0 + 2 - 1
  // = 8. With next, 4 >= 2 raises k to 1 and gives the 15th. A day below 1 or past the month's end
  // is carried by NumberSeconds.
  return DateResult(vars, NumberSeconds(date.day - w + 7 * k + d - 1, date.month, date.year), FormatFullDate);
}

// A day of the month k months from the date's; `next` moves on a month when the date's day is
// not before the chosen one.
Data* DayByMonth(Variables& vars, const Data* datestruct, const Data* monthstruct, const Data* daystruct, bool next) {
  DateText date;
  std::tm local;
  int k, day;
  if (DataIsTable(monthstruct) || DataIsTable(daystruct) || !ReadClockDate(datestruct, &date, &local) ||
      !CalculateMonthOffset(monthstruct, &k))
    return DataMonthOffsetError();
  int month = date.month + k, year = date.year;
  // This must precede CalculateDayOfMonth, which needs a month in 1..12 to find its length.
  CarryMonth(&month, &year);
  if (!CalculateDayOfMonth(daystruct, month, year, date.day, &day)) return DataDayOffsetError();
  // The date's own day is compared even when k has already moved the month.
  if (next && date.day >= day) {
    ++month;
    CarryMonth(&month, &year);
    // From January 31, LAST is first 31, so the month moves on to February and LAST must be
    // resolved again to 28 or 29. Keeping 31 would carry the result into March.
    if (IsDayWord(daystruct)) CalculateDayOfMonth(daystruct, month, year, date.day, &day);
  }
  return DateResult(vars, NumberSeconds(day, month, year), FormatFullDate);
}

enum class Relation { kFuture, kPast, kToday, kWeekday, kWeekend };

// The date must fit the clock for every relation, including the weekday tests that do not compare
// with the present.
Data* DatePredicate(const ClockContext& cx, const Data* datestruct, Relation relation) {
  DateText date;
  std::tm local;
  if (DataIsTable(datestruct) || !ReadClockDate(datestruct, &date, &local)) return DataIllegalDateError();
  long when = NumberSecondsWithTime(date.day, date.month, date.year, date.hour, date.minute);
  if (when == -1) return DataDateOutOfBoundsError();
  long now = mytime(cx);
  std::tm today;
  // Built by the same conversion as a date without a time, so today's date equals it to the second
  // and is neither future nor past.
  long todaystart = LocalTime(now, &today) ? NumberSeconds(today.tm_mday, today.tm_mon + 1, today.tm_year + 1900) : -1;
  // A text with a time is measured against this very moment, one without against the start of
  // today.
  long reference = date.HasTime() ? now : todaystart;
  switch (relation) {
    case Relation::kFuture: return DataCreateBool(when > reference);
    case Relation::kPast: return DataCreateBool(when < reference);
    // The time is dropped here, so any hour of today counts.
    case Relation::kToday: return DataCreateBool(NumberSeconds(date.day, date.month, date.year) == todaystart);
    case Relation::kWeekday: return DataCreateBool(local.tm_wday >= 1 && local.tm_wday <= 5);
    case Relation::kWeekend: return DataCreateBool(local.tm_wday == 0 || local.tm_wday == 6);
  }
  return DataCreateError();
}

}  // namespace

// Callers must refuse tables first, since the words are matched against the first cell alone.
// *offset is unwritten on false.
bool CalculateGenericOffset(const Data* word, int* offset) {
  std::string w = GetUpperString(word->first());
  if (w == "THIS") *offset = 0;
  else if (w == "LAST") *offset = -1;
  else if (w == "NEXT") *offset = 1;
  else {
    long n;
    if (!ReadOffset(word, &n)) return false;
    *offset = static_cast<int>(n);
  }
  return true;
}

// TUE is found at index 2 and gives 3. LAST and NEXT are not weekdays here and end in -1.
int CalculateDayOfWeek(const Data* word, int thisweekday) {
  static const char* const kNames[][2] = {{"SUNDAY", "SUN"},    {"MONDAY", "MON"},   {"TUESDAY", "TUE"},
                                          {"WEDNESDAY", "WED"}, {"THURSDAY", "THU"}, {"FRIDAY", "FRI"},
                                          {"SATURDAY", "SAT"}};
  std::string w = GetUpperString(word->first());
  if (w == "THIS") return thisweekday;
  for (int i = 0; i < 7; ++i)
    if (w == kNames[i][0] || w == kNames[i][1]) return i + 1;
  long n;
  return ParseWholeNumber(w, &n) && n >= 1 && n <= 7 ? static_cast<int>(n) : -1;
}

int CalculateMonthOfYear(const Data* word, int thismonth) {
  static const char* const kNames[][2] = {{"JANUARY", "JAN"}, {"FEBRUARY", "FEB"}, {"MARCH", "MAR"},
                                          {"APRIL", "APR"},   {"MAY", "MAY"},      {"JUNE", "JUN"},
                                          {"JULY", "JUL"},    {"AUGUST", "AUG"},   {"SEPTEMBER", "SEP"},
                                          {"OCTOBER", "OCT"}, {"NOVEMBER", "NOV"}, {"DECEMBER", "DEC"}};
  std::string w = GetUpperString(word->first());
  // FIRST and LAST name the ends of the year here, not an offset from the current month.
  if (w == "FIRST") return 1;
  if (w == "LAST") return 12;
  if (w == "THIS") return thismonth;
  for (int i = 0; i < 12; ++i)
    if (w == kNames[i][0] || w == kNames[i][1]) return i + 1;
  long n;
  return ParseWholeNumber(w, &n) && n >= 1 && n <= 12 ? static_cast<int>(n) : -1;
}

// The month must already lie in 1..12.
bool CalculateDayOfMonth(const Data* word, int month, int year, int thisday, int* day) {
  std::string w = GetUpperString(word->first());
  int length = DaysInMonth(month, year);
  if (w == "FIRST") *day = 1;
  else if (w == "THIS") *day = thisday > length ? length : thisday;
  else if (w == "LAST" || w == "END") *day = length;
  else {
    long n;
    // A number is not checked against the month: 0 becomes the last day of the month before when
    // NumberSeconds carries it.
    if (!ReadOffset(word, &n)) return false;
    *day = static_cast<int>(n);
  }
  return true;
}

// The error is passed as a function, so its value is created only when the move fails.
Data* OffHour2(Variables& vars, const Data* t, const Data* n) {
  return OffsetTimeField(vars, t, n, true, DataHourOffsetError);
}
Data* OffMin2(Variables& vars, const Data* t, const Data* n) {
  return OffsetTimeField(vars, t, n, false, DataMinuteOffsetError);
}
Data* OffHour1(const ClockContext& cx, const Data* n) {
  return WithCurrent(cx, Now, [&](const Data* now) { return OffHour2(cx.vars, now, n); });
}
Data* OffMin1(const ClockContext& cx, const Data* n) {
  return WithCurrent(cx, Now, [&](const Data* now) { return OffMin2(cx.vars, now, n); });
}

Data* OffDay2(Variables& vars, const Data* datestruct, const Data* dayoffsetstruct) {
  long n;
  DateText date;
  if (DataIsTable(datestruct) || !ReadOffset(dayoffsetstruct, &n) || !ReadDateText(datestruct, &date) ||
      !date.HasDate())
    return DataDayOffsetError();
  // January 31 plus 1 is day 32 of January, which the conversion turns into February 1. Only the
  // result has to fit the clock: 12/31/1969 plus 5 is January 5, 1970.
  int day = date.day + static_cast<int>(n);
  if (!date.HasTime()) return DateResult(vars, NumberSeconds(day, date.month, date.year), FormatFullDate);
  return DateResult(vars, NumberSecondsWithTime(day, date.month, date.year, date.hour, date.minute),
                    FormatFullDateAndTime);
}

Data* OffDay1(const ClockContext& cx, const Data* n) {
  return WithCurrent(cx, Today, [&](const Data* now) { return OffDay2(cx.vars, now, n); });
}

Data* DyByWk2(Variables& vars, const Data* d, const Data* w, const Data* day) {
  return DayByWeek(vars, d, w, day, false);
}
// The N forms differ only in passing true, which asks for a day strictly after the date's own when
// the offset is 0.
Data* NDyByWk2(Variables& vars, const Data* d, const Data* w, const Data* day) {
  return DayByWeek(vars, d, w, day, true);
}
Data* DyByWk1(const ClockContext& cx, const Data* w, const Data* day) {
  return WithCurrent(cx, Today, [&](const Data* now) { return DyByWk2(cx.vars, now, w, day); });
}
Data* NDyByWk1(const ClockContext& cx, const Data* w, const Data* day) {
  return WithCurrent(cx, Today, [&](const Data* now) { return NDyByWk2(cx.vars, now, w, day); });
}
Data* DyByMn2(Variables& vars, const Data* d, const Data* m, const Data* day) {
  return DayByMonth(vars, d, m, day, false);
}
Data* NDyByMn2(Variables& vars, const Data* d, const Data* m, const Data* day) {
  return DayByMonth(vars, d, m, day, true);
}
Data* DyByMn1(const ClockContext& cx, const Data* m, const Data* day) {
  return WithCurrent(cx, Today, [&](const Data* now) { return DyByMn2(cx.vars, now, m, day); });
}
Data* NDyByMn1(const ClockContext& cx, const Data* m, const Data* day) {
  return WithCurrent(cx, Today, [&](const Data* now) { return NDyByMn2(cx.vars, now, m, day); });
}

Data* NDyByYr2(Variables& vars, const Data* datestruct, const Data* offsetstruct, const Data* monthstruct,
               const Data* daystruct) {
  DateText date;
  std::tm local;
  int k, day;
  if (DataIsTable(offsetstruct) || DataIsTable(monthstruct) || DataIsTable(daystruct) ||
      !ReadClockDate(datestruct, &date, &local) || !CalculateYearOffset(offsetstruct, &k))
    return DataYearOffsetError();
  int year = date.year + k;
  int month = CalculateMonthOfYear(monthstruct, date.month);
  if (month == -1) return DataMonthOffsetError();
  if (!CalculateDayOfMonth(daystruct, month, year, date.day, &day)) return DataDayOffsetError();
  // The year moves on unless the chosen month and day come after the date's. For 6/15/1999 with
  // offset 0, JUNE and 10, 15 >= 10 gives 2000.
  if (date.month > month || (date.month == month && date.day >= day)) {
    ++year;
    // Leap years make this necessary: from 3/1/1995, LAST of FEBRUARY is first 28, then 29 once
    // the year is 1996.
    if (IsDayWord(daystruct)) CalculateDayOfMonth(daystruct, month, year, date.day, &day);
  }
  return DateResult(vars, NumberSeconds(day, month, year), FormatFullDate);
}

Data* NDyByYr1(const ClockContext& cx, const Data* y, const Data* m, const Data* d) {
  return WithCurrent(cx, Today, [&](const Data* now) { return NDyByYr2(cx.vars, now, y, m, d); });
}

Data* IsFuture(const ClockContext& cx, const Data* d) { return DatePredicate(cx, d, Relation::kFuture); }
Data* IsPast(const ClockContext& cx, const Data* d) { return DatePredicate(cx, d, Relation::kPast); }
Data* IsToday(const ClockContext& cx, const Data* d) { return DatePredicate(cx, d, Relation::kToday); }
Data* IsWkDay(const ClockContext& cx, const Data* d) { return DatePredicate(cx, d, Relation::kWeekday); }
Data* IsWkEnd(const ClockContext& cx, const Data* d) { return DatePredicate(cx, d, Relation::kWeekend); }

// Compares the parsed fields without the clock, so dates outside its range work too. Times are
// ignored, and 1/2/99 equals 1/2/1999.
Data* IsSameDt(const Data* datestruct1, const Data* datestruct2) {
  DateText a, b;
  if (!ReadDateText(datestruct1, &a) || !a.HasDate() || !ReadDateText(datestruct2, &b) || !b.HasDate())
    return DataIllegalDateError();
  return DataCreateBool(a.year == b.year && a.month == b.month && a.day == b.day);
}
