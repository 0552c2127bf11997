/*
 * Clock values become text by being broken down into local time and passed to a formatter chosen
 * by the caller; the formatters share one signature, so any of them fits the general functions.
 * The clock calls start from the request clock, while the calls on a date or time text parse it
 * and build a clock value first. The one-argument GET forms skip the clock and return the parsed
 * component. A clock value of -1 stands for a date out of bounds and is tested before formatting.
 */
#include "library/date_formats.h"

#include <cstdio>

#include "core/data.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "library/clock_offset.h"
#include "library/date_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

namespace {

// Indexed by tm_mon, which starts at 0; ShortMonth cuts the first three letters, so September
// becomes "Sep".
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Written out rather than cut from the full names, because "Tues" and "Thur" have four letters.
// Like the full names they are indexed by tm_wday, with Sunday as 0.
constexpr const char* kShortDayNames[] = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};

std::string TwoDigits(int n) {
  // The digit arithmetic below holds only for 0 to 99; anything else goes through the general
  // formatter.
  if (n < 0 || n > 99) return Fmt("%02d", n);
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}
std::string ShortMonth(const std::tm& t) { return std::string(kMonthNames[t.tm_mon], 3); }
// Hours 0 and 12 both read 12, and 13 reads 1.
int Hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }
std::string HourMinute24(const std::tm& t) { return TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min); }
std::string MonthDayYear(const std::tm& t) {
  int year = t.tm_year + 1900;
  std::string out = TwoDigits(t.tm_mon + 1).append("/").append(TwoDigits(t.tm_mday)).append("/");
  if (year < 0 || year > 9999) return out.append(Fmt("%04d", year));
  // The year is written as two pairs, so 2005 becomes "20" and "05" with its inner zero kept.
  return out.append(TwoDigits(year / 100)).append(TwoDigits(year % 100));
}
const char* Meridiem(const std::tm& t) { return t.tm_hour < 12 ? "A.M." : "P.M."; }

// The spoken forms of a time of day: 9 A.M., 9:30 A.M., 9:05 A.M. (or AM and PM when short).
std::string SpokenTime(const std::tm& t, bool shortform) {
  int h = t.tm_hour, m = t.tm_min;
  // The words stand only for the exact minute and not in the short form: 00:05 is "12:05 A.M.",
  // and a short 00:00 is "12 AM".
  if (!shortform && m == 0 && h == 0) return "Midnight";
  if (!shortform && m == 0 && h == 12) return "Noon";
  const char* suffix = shortform ? (h < 12 ? "AM" : "PM") : Meridiem(t);
  if (m == 0) return Fmt("%d %s", Hour12(h), suffix);
  return Fmt(m >= 10 ? "%d:%d %s" : "%d:0%d %s", Hour12(h), m, suffix);
}

// TAGRESULTS of a clock call: TRUE and OK over year - 1900, month, day, hour, minute, second.
void StoreTagResults(Variables& vars, const std::tm& t) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 7, 2);
  // The month is raised to start at 1 but the year stays as tm_year, so 2024 is stored as 124.
  const int parts[] = {t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  DataPutIndex(table, 0, 0, "TRUE");
  for (int c = 0; c < 6; ++c) DataPutIndex(table, c + 1, 0, Fmt("%d", parts[c]));
  DataPutIndex(table, 0, 1, "OK");
  PutData(vars, "TAGRESULTS", table);
  DataFreeIfNecessary(table);
}

// TODAY, NOW and TIME: the moment of the request clock in the default form.
Data* CurrentTime(const ClockContext& cx, TagResults tagresults, TimeFormatter timefunction) {
  return GeneralDefaultTimeFunction(cx.vars, mytime(cx), 0, timefunction, tagresults);
}

// TOMORROW and YESTERDAY: the calendar date moved by one day, as ADDDAYS moves it.
Data* CurrentDateMovedBy(const ClockContext& cx, int days) {
  std::tm now;
  // The day may be 0 or 32 here, and NumberSeconds is left to carry it into the next month. Adding
  // 86,400 seconds instead would fail on a 25-hour day: from 00:30 it reaches only 23:30 of the
  // same day.
  long seconds =
      LocalTime(mytime(cx), &now) ? NumberSeconds(now.tm_mday + days, now.tm_mon + 1, now.tm_year + 1900) : -1;
  if (seconds == -1) return DataDateOutOfBoundsError();
  return GeneralDefaultTimeFunction(cx.vars, seconds, 0, FormatFullDate, TagResults::kNone);
}

// The GET forms of a date: formatted at 00:00:01 of its day; a time in the text is ignored.
Data* FormatDatePart(const Data* datestruct, const Data* whatformat, TimeFormatter timefunction) {
  DateText date;
  // HasDate is tested apart from the parse because a text holding only a time can also be read.
  if (DataIsTable(datestruct) || DataIsTable(whatformat) || !ReadDateText(datestruct, &date) || !date.HasDate())
    return DataIllegalDateError();
  long seconds = NumberSeconds(date.day, date.month, date.year);
  if (seconds == -1) return DataDateOutOfBoundsError();
  return GeneralTimeFunction(whatformat, seconds, 0, timefunction);
}

// The GET forms of a time: placed on 1 January 1990; a date in the text is ignored.
Data* FormatTimePart(const Data* timestruct, const Data* whatformat, TimeFormatter timefunction) {
  DateText date;
  if (DataIsTable(timestruct) || DataIsTable(whatformat) || !ReadDateText(timestruct, &date) || !date.HasTime())
    return DataIllegalTimeError();
  // The fixed day only carries the time: 13:30 adds 48,600 seconds to it, and none of the
  // formatters used with this function shows the date.
  long seconds = NumberSeconds(1, 1, 1990) + date.hour * 3600L + date.minute * 60L;
  return GeneralTimeFunction(whatformat, seconds, 0, timefunction);
}

// The one-argument GET forms: a component as a number, without conversion to the clock.
Data* DatePartNumber(const Data* datestruct, int DateText::*component) {
  DateText date;
  // A component of -1 is one the text does not hold, so GetHour on a date without a time is an
  // error, not 0.
  if (DataIsTable(datestruct) || !ReadDateText(datestruct, &date) || date.*component == -1)
    return DataIllegalDateError();
  return DataCreateNumber(date.*component);
}

}  // namespace

// An unknown word is no error: it becomes kFormatOther, and each formatter has its own form for
// that.
int TimeFormat(const Data* whatformat) {
  std::string word = GetUpperString(whatformat->first());
  if (word == "SHORT") return kFormatShort;
  if (word == "LONG") return kFormatLong;
  if (word == "MILITARY") return kFormatMilitary;
  if (word == "NUMBER") return kFormatNumber;
  return kFormatOther;
}

std::string FormatFullDate(const std::tm& t, int format) {
  // For 5 January 2024 this gives "Jan 5, 24", the long form "January 5, 2024", and the remaining
  // formats "01/05/2024".
  if (format == kFormatShort) return ShortMonth(t) + Fmt(" %d, ", t.tm_mday) + TwoDigits((t.tm_year + 1900) % 100);
  if (format == kFormatLong) return Fmt("%s %d, %04d", kMonthNames[t.tm_mon], t.tm_mday, t.tm_year + 1900);
  return MonthDayYear(t);
}

// The format is ignored, but the parameter must stay for the function to fit TimeFormatter.
std::string FormatFullDateAndTime(const std::tm& t, int) { return MonthDayYear(t) + " " + HourMinute24(t); }

std::string FormatFullTime(const std::tm& t, int format) {
  switch (format) {
    case kFormatOther: return SpokenTime(t, false);
    case kFormatShort: return SpokenTime(t, true);
    // Unlike the spoken forms, the hour is padded here: "09:05 A.M.".
    case kFormatLong: return TwoDigits(Hour12(t.tm_hour)) + ":" + TwoDigits(t.tm_min) + " " + Meridiem(t);
    default: return HourMinute24(t);
  }
}

std::string FormatHour(const std::tm& t, int format) {
  // Only the military format tells morning from afternoon; 15:00 gives "15" there and "03"
  // otherwise.
  return TwoDigits(format == kFormatMilitary ? t.tm_hour : Hour12(t.tm_hour));
}

std::string FormatMinute(const std::tm& t, int) { return TwoDigits(t.tm_min); }

std::string FormatDay(const std::tm& t, int format) {
  return format == kFormatShort ? Fmt("%d", t.tm_mday) : TwoDigits(t.tm_mday);
}

std::string FormatDayOfWeek(const std::tm& t, int format) {
  if (format == kFormatShort) return kShortDayNames[t.tm_wday];
  // Numbers run from 1 for Sunday to 7 for Saturday, one above tm_wday.
  if (format == kFormatNumber) return Fmt("%d", t.tm_wday + 1);
  return kDayNames[t.tm_wday];
}

std::string FormatMonth(const std::tm& t, int format) {
  if (format == kFormatShort) return ShortMonth(t);
  if (format == kFormatNumber) return Fmt("%d", t.tm_mon + 1);
  return kMonthNames[t.tm_mon];
}

std::string FormatYear(const std::tm& t, int format) {
  return format == kFormatShort ? TwoDigits((t.tm_year + 1900) % 100) : Fmt("%04d", t.tm_year + 1900);
}

std::string FormatWeekOfYr(const std::tm& t, int format) {
  // Days since the week began, on Sunday for the short format and on Monday for the others.
  int sincefirst = format == kFormatShort ? t.tm_wday : (t.tm_wday + 6) % 7;
  // The week holding 1 January is week 1, however few of its days fall in the year. Sunday 7
  // January 2024 has tm_yday 6: with Monday weeks (6 - 6 + 13) / 7 is 1, with Sunday weeks (6 - 0
  // + 13) / 7 is 2.
  return TwoDigits((t.tm_yday - sincefirst + 13) / 7);
}

std::string FormatDayOfYr(const std::tm& t, int) { return Fmt("%d", t.tm_yday + 1); }

std::string FormatAMPM(const std::tm& t, int format) {
  if (format == kFormatShort) return t.tm_hour < 12 ? "AM" : "PM";
  return Meridiem(t);
}

Data* GeneralTimeFunction(const Data* whatformat, long seconds, long offset, TimeFormatter timefunction) {
  std::tm t;
  // The offset is added before the breakdown into local time, so it can change the date as well as
  // the hour.
  if (DataIsTable(whatformat) || !LocalTime(seconds + offset, &t)) return DataTableError();
  return DataCreateString(timefunction(t, TimeFormat(whatformat)));
}

Data* GeneralDefaultTimeFunction(Variables& vars, long seconds, long offset, TimeFormatter timefunction,
                                 TagResults tagresults) {
  std::tm t;
  if (!LocalTime(seconds + offset, &t)) return DataCreateError();
  // Stored only once the breakdown has succeeded, so a failed call leaves TAGRESULTS as it was.
  if (tagresults == TagResults::kStore) StoreTagResults(vars, t);
  return DataCreateString(timefunction(t, kFormatDefault));
}

Data* Today(const ClockContext& cx, TagResults tagresults) { return CurrentTime(cx, tagresults, FormatFullDate); }
Data* Now(const ClockContext& cx, TagResults tagresults) { return CurrentTime(cx, tagresults, FormatFullDateAndTime); }
Data* Time(const ClockContext& cx, TagResults tagresults) { return CurrentTime(cx, tagresults, FormatFullTime); }
Data* Tomorrow(const ClockContext& cx) { return CurrentDateMovedBy(cx, 1); }
Data* Yesterdy(const ClockContext& cx) { return CurrentDateMovedBy(cx, -1); }
// The raw clock value, with no conversion to local time.
Data* SysTime(const ClockContext& cx) { return DataCreateString(Fmt("%ld", mytime(cx))); }

// The member pointer selects which parsed field is returned; the number comes without padding.
Data* GetDay(const Data* datestruct) { return DatePartNumber(datestruct, &DateText::day); }
Data* GetMonth(const Data* datestruct) { return DatePartNumber(datestruct, &DateText::month); }
Data* GetYear(const Data* datestruct) { return DatePartNumber(datestruct, &DateText::year); }
Data* GetHour(const Data* datestruct) { return DatePartNumber(datestruct, &DateText::hour); }
Data* GetMin(const Data* datestruct) { return DatePartNumber(datestruct, &DateText::minute); }

Data* Day(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatDay); }
Data* DayOfWk(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatDayOfWeek); }
Data* Month(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatMonth); }
Data* Year(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatYear); }
Data* WeekOfYr(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatWeekOfYr); }
Data* DayOfYr(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatDayOfYr); }
Data* FormDate(const Data* d, const Data* f) { return FormatDatePart(d, f, FormatFullDate); }

Data* MakeDate(const Data* whatmonthstruct, const Data* whatdaystruct, const Data* whatyearstruct,
               const Data* whatformat) {
  // Tested here because first() is read from each part below, and a table would otherwise pass as
  // its first cell.
  if (DataIsTable(whatmonthstruct) || DataIsTable(whatdaystruct) || DataIsTable(whatyearstruct) ||
      DataIsTable(whatformat))
    return DataTableError();
  // The parts are joined as month/day/year and parsed like any other date text, so 3, 15 and 2024
  // become "3/15/2024" and a bad part is reported by FormDate.
  Data* joined =
      DataCreateString(whatmonthstruct->first() + "/" + whatdaystruct->first() + "/" + whatyearstruct->first());
  Data* result = FormDate(joined, whatformat);
  // The joined text is needed only while FormDate runs; it is freed here, and the result passes to
  // the caller.
  DataFree(joined);
  return result;
}

// These four need a time in the text, and a date without one gives the illegal time error.
Data* FormTime(const Data* t, const Data* f) { return FormatTimePart(t, f, FormatFullTime); }
Data* AMPM(const Data* t, const Data* f) { return FormatTimePart(t, f, FormatAMPM); }
Data* Hour(const Data* t, const Data* f) { return FormatTimePart(t, f, FormatHour); }
Data* Minute(const Data* t, const Data* f) { return FormatTimePart(t, f, FormatMinute); }
