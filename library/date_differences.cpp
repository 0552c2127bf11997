/*
 * Both operands are parsed into date parts and also converted to clock seconds; the parts serve
 * for months and years, the seconds for the smaller units. TimeBetInternal gives one truncated
 * amount, while MTimeBetInternal takes out the coarsest unit first and passes the remainder down
 * to the finest. The clock-based forms put the current moment in as the first date and choose a
 * direction, so that a date on the wrong side of it counts as zero.
 */
#include "library/date_differences.h"

#include <cstdlib>
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "library/date_formats.h"
#include "library/date_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

namespace {

constexpr long kMinute = 60, kHour = 3600, kDay = 86400, kWeek = 604800;

// A date text with a date part, converted with its time (00:00 when it has none).
bool ReadMeasuredDate(const Data* value, DateText* date, long* seconds) {
  // Success here does not mean that the date fits the clock: *seconds can still be -1, which
  // callers test after the unit words, so an unknown unit is reported before a date out of bounds.
  if (DataIsTable(value) || !ReadDateText(value, date) || !date->HasDate()) return false;
  *seconds = NumberSecondsWithTime(date->day, date->month, date->year, date->hour, date->minute);
  return true;
}

// Seconds since 1970 of the local wall-clock time of a clock value, as if every day had
// 86,400 seconds: differences of these count calendar days whatever daylight saving does.
long WallClockSeconds(long seconds) {
  // From noon to noon across a 23-hour day only 82,800 seconds pass, but the wall-clock values
  // differ by 86,400, which makes one whole day.
  std::tm t;
  if (!LocalTime(seconds, &t)) return seconds;
  return DayNumber(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900) * kDay + t.tm_hour * kHour + t.tm_min * kMinute +
         t.tm_sec;
}

// Whole calendar days between two clock values.
long WholeDays(long t1, long t2) { return std::labs(WallClockSeconds(t2) - WallClockSeconds(t1)) / kDay; }

// Signed whole months from a to b; an unfinished month is taken off towards zero, and the time of
// day plays no part. 31 January to 1 March gives 2, then 1 because day 1 is before day 31; the
// reverse gives -2, then -1.
long MonthCount(const DateText& a, const DateText& b) {
  long m = (b.month - a.month) + 12L * (b.year - a.year);
  if (m < 0 && b.day > a.day) ++m;
  if (m > 0 && b.day < a.day) --m;
  return m;
}

bool IsWorkday(int weekday) { return weekday >= 1 && weekday <= 5; }

// Weekdays among d whole days from the weekday of date1, forward from its own day or backward
// from the day before it.
long CountWeekdays(long d, int weekday1, bool forward) {
  // Any seven days in a row hold five weekdays, so only the remainder is walked. Ten days forward
  // from a Friday give 5, plus Friday, Saturday and Sunday, of which one counts: 6.
  long count = 5 * (d / 7);
  for (long i = 0; i < d % 7; ++i) {
    int step = static_cast<int>(forward ? i : -(i + 1));
    // Adding 7 before the second remainder keeps a backward step in 0 to 6, since % gives a
    // negative result for a negative left side.
    if (IsWorkday(((weekday1 + step) % 7 + 7) % 7)) ++count;
  }
  return count;
}

}  // namespace

int ParseUnitType(const Data* formatstruct) {
  // The row index is returned as the unit code, so the rows must stay in the order of UnitType.
  static const char* const kWords[][2] = {{"MN", "MINUTES"}, {"HR", "HOURS"},  {"DY", "DAYS"}, {"WD", "WEEKDAYS"},
                                          {"WK", "WEEKS"},   {"MT", "MONTHS"}, {"YR", "YEARS"}};
  std::string word = GetUpperString(formatstruct->first());
  for (int code = 0; code < 7; ++code)
    if (word == kWords[code][0] || word == kWords[code][1]) return code;
  return -1;
}

Data* TimeBetInternal(const Data* date1struct, const Data* date2struct, const Data* formatstruct, int whattype) {
  DateText d1, d2;
  long t1, t2;
  if (DataIsTable(formatstruct) || !ReadMeasuredDate(date1struct, &d1, &t1) || !ReadMeasuredDate(date2struct, &d2, &t2))
    return DataIllegalDateError();
  int unit = ParseUnitType(formatstruct);
  if (unit == -1) return DataUnknownFormatError();
  if (t1 == -1 || t2 == -1) return DataDateOutOfBoundsError();

  long amount;
  // Days compare the calendar dates alone and ignore the times: 23:59 to 00:01 the next day is 1
  // day here, though only 2 minutes apart. The other units go by the clock values or by
  // MonthCount.
  if (unit == kUnitDays) {
    long days = DayNumber(d2.day, d2.month, d2.year) - DayNumber(d1.day, d1.month, d1.year);
    if (whattype == 1) amount = days > 0 ? days : 0;
    else if (whattype == -1) amount = days < 0 ? -days : 0;
    else amount = days;
    return DataCreateNumber(static_cast<double>(amount));
  }
  bool forward = t2 > t1;
  // Equal moments count as not forward; for them the amount is 0 whichever way is asked.
  if ((forward && whattype == -1) || (!forward && whattype == 1)) return DataCreateNumber(0);
  long s = forward ? t2 - t1 : t1 - t2;
  switch (unit) {
    case kUnitMinutes: amount = s / kMinute; break;
    case kUnitHours: amount = s / kHour; break;
    case kUnitWeeks: amount = WholeDays(t1, t2) / 7; break;
    case kUnitWeekdays: {
      std::tm local;
      // The walk starts from the weekday of the first date in both directions, so the order of the
      // dates matters even though the day count has no sign.
      int weekday1 = LocalTime(t1, &local) ? local.tm_wday : 0;
      amount = CountWeekdays(WholeDays(t1, t2), weekday1, forward);
      break;
    }
    case kUnitMonths: amount = std::labs(MonthCount(d1, d2)); break;
    default: amount = std::labs(MonthCount(d1, d2)) / 12; break;
  }
  // The amounts above are magnitudes; the sign is put back only for the two-way form.
  if (whattype == 0 && !forward) amount = -amount;
  return DataCreateNumber(static_cast<double>(amount));
}

void ConcatTime(std::string* mainstring, long number, const char* unitstring, int includezeroflag) {
  // Zero amounts of coarser units vanish together with their comma, so 0 weeks and 5 days reads "5
  // Days".
  if (number == 0 && !includezeroflag) return;
  *mainstring += Fmt("%ld %s%s", number, unitstring, number == 1 ? "" : "s");
  if (!includezeroflag) *mainstring += ", ";
}

Data* MTimeBetInternal(const Data* date1struct, const Data* date2struct, const Data* format1struct,
                       const Data* format2struct, int whattype) {
  DateText d1, d2;
  long t1, t2;
  if (DataIsTable(format1struct) || DataIsTable(format2struct) || !ReadMeasuredDate(date1struct, &d1, &t1) ||
      !ReadMeasuredDate(date2struct, &d2, &t2))
    return DataIllegalDateError();
  int u1 = ParseUnitType(format1struct), u2 = ParseUnitType(format2struct);
  if (u1 == -1 || u2 == -1) return DataUnknownFormatError();
  if (u1 == kUnitWeekdays || u2 == kUnitWeekdays) return DataIncompatibleFormatError();
  if (t1 == -1 || t2 == -1) return DataDateOutOfBoundsError();
  // The two unit words may come in either order; the units between them take part as well, except
  // weekdays, which are never written.
  int finest = u1 < u2 ? u1 : u2, coarsest = u1 < u2 ? u2 : u1;
  auto inrange = [&](int unit) { return unit >= finest && unit <= coarsest; };
  // Taken before the dates are shifted below: dates exactly two years apart become equal there and
  // would lose their direction.
  const char* direction = t2 > t1 ? " After" : (t2 < t1 ? " Before" : "");
  if ((whattype == 1 && t1 > t2) || (whattype == -1 && t1 < t2)) {
    // The parts and the seconds are both made equal, so that the months and the smaller units all
    // come out as 0.
    d1 = d2;
    t1 = t2;
  }

  std::string text;
  long last = 0;
  auto write = [&](int unit, long amount, const char* name) {
    if (!inrange(unit)) return;
    ConcatTime(&text, amount, name, unit == finest);
    last = amount;
  };
  long m = MonthCount(d1, d2);
  if (inrange(kUnitYears)) {
    // Whole years are moved onto the earlier date, and the months left over follow. From 15
    // January 2023 to 20 March 2024 m is 14: one year, then two months, which brings the first
    // date to 15 March 2024 and leaves 5 days.
    long y = m / 12;
    (m > 0 ? d1.year : d2.year) += static_cast<int>(std::labs(y));
    m -= 12 * y;
    write(kUnitYears, std::labs(y), "Year");
  }
  if (inrange(kUnitMonths)) {
    (m > 0 ? d1.month : d2.month) += static_cast<int>(std::labs(m));
    write(kUnitMonths, std::labs(m), "Month");
  }
  if (inrange(kUnitYears) || inrange(kUnitMonths)) {
    // The seconds must be taken again from the shifted dates, or the smaller units would count the
    // years and months a second time. The month may be above 12 at this point.
    t1 = NumberSecondsWithTime(d1.day, d1.month, d1.year, d1.hour, d1.minute);
    t2 = NumberSecondsWithTime(d2.day, d2.month, d2.year, d2.hour, d2.minute);
    if (t1 == -1 || t2 == -1) return DataDateOutOfBoundsError();
  }
  // Days and weeks are calendar days, also across a change of daylight saving time.
  long s = inrange(kUnitDays) || inrange(kUnitWeeks) ? std::labs(WallClockSeconds(t2) - WallClockSeconds(t1))
                                                     : std::labs(t2 - t1);
  // The order must run from coarse to fine, since each unit takes its share and leaves the
  // remainder to the next. A unit out of range takes nothing: with hours and minutes only, 50
  // hours stay "50 Hours".
  const struct {
    int unit;
    long length;
    const char* name;
  } kSmallUnits[] = {{kUnitWeeks, kWeek, "Week"},
                     {kUnitDays, kDay, "Day"},
                     {kUnitHours, kHour, "Hour"},
                     {kUnitMinutes, kMinute, "Minute"}};
  for (const auto& u : kSmallUnits) {
    if (!inrange(u.unit)) continue;
    write(u.unit, s / u.length, u.name);
    s %= u.length;
  }
  if (whattype == 0 && last != 0) text += direction;
  return DataCreateString(text);
}

Data* TimeBet(const Data* a, const Data* b, const Data* f) { return TimeBetInternal(a, b, f, 0); }
// The forms built on Now measure from the current minute; those built on Today get a text without
// a time and so measure from 00:00.
Data* TimeTill(const ClockContext& cx, const Data* d, const Data* f) {
  return WithCurrent(cx, Now, [&](const Data* now) { return TimeBetInternal(now, d, f, 1); });
}
Data* DateTill(const ClockContext& cx, const Data* d, const Data* f) {
  return WithCurrent(cx, Today, [&](const Data* now) { return TimeBetInternal(now, d, f, 1); });
}
Data* TimeFrom(const ClockContext& cx, const Data* d, const Data* f) {
  return WithCurrent(cx, Now, [&](const Data* now) { return TimeBetInternal(now, d, f, -1); });
}
Data* DateFrom(const ClockContext& cx, const Data* d, const Data* f) {
  return WithCurrent(cx, Today, [&](const Data* now) { return TimeBetInternal(now, d, f, -1); });
}

Data* MTimeBet(const Data* a, const Data* b, const Data* f1, const Data* f2) {
  return MTimeBetInternal(a, b, f1, f2, 0);
}
Data* MTimeTll(const ClockContext& cx, const Data* d, const Data* f1, const Data* f2) {
  return WithCurrent(cx, Now, [&](const Data* now) { return MTimeBetInternal(now, d, f1, f2, 1); });
}
Data* MDateTll(const ClockContext& cx, const Data* d, const Data* f1, const Data* f2) {
  return WithCurrent(cx, Today, [&](const Data* now) { return MTimeBetInternal(now, d, f1, f2, 1); });
}
Data* MTimeFrm(const ClockContext& cx, const Data* d, const Data* f1, const Data* f2) {
  return WithCurrent(cx, Now, [&](const Data* now) { return MTimeBetInternal(now, d, f1, f2, -1); });
}
Data* MDateFrm(const ClockContext& cx, const Data* d, const Data* f1, const Data* f2) {
  return WithCurrent(cx, Today, [&](const Data* now) { return MTimeBetInternal(now, d, f1, f2, -1); });
}
