// The current date and time, and date texts written in other forms (the GET family).
#pragma once

#include <ctime>
#include <string>

#include "core/data.h"
#include "library/clock_context.h"

struct Variables;

// Whether a clock call also leaves the moment it read in TAGRESULTS (TIME, NOW and TODAY do).
enum class TagResults { kNone, kStore };

// Format codes of the format words; -1 is the default form of the built-ins without one.
constexpr int kFormatDefault = -1;
constexpr int kFormatOther = 0;
constexpr int kFormatShort = 1;
constexpr int kFormatLong = 2;
constexpr int kFormatMilitary = 3;
constexpr int kFormatNumber = 4;
int TimeFormat(const Data* whatformat);

using TimeFormatter = std::string (*)(const std::tm& whatdate, int format);
std::string FormatFullDate(const std::tm& whatdate, int format);
std::string FormatFullDateAndTime(const std::tm& whatdate, int format);
std::string FormatFullTime(const std::tm& whatdate, int format);
std::string FormatHour(const std::tm& whatdate, int format);
std::string FormatMinute(const std::tm& whatdate, int format);
std::string FormatDay(const std::tm& whatdate, int format);
std::string FormatDayOfWeek(const std::tm& whatdate, int format);
std::string FormatMonth(const std::tm& whatdate, int format);
std::string FormatYear(const std::tm& whatdate, int format);
std::string FormatWeekOfYr(const std::tm& whatdate, int format);
std::string FormatDayOfYr(const std::tm& whatdate, int format);
std::string FormatAMPM(const std::tm& whatdate, int format);

// The text timefunction writes for the local time of seconds + offset, with the format word's
// code ("ERROR" for a table) or the default form.
Data* GeneralTimeFunction(const Data* whatformat, long seconds, long offset, TimeFormatter timefunction);
Data* GeneralDefaultTimeFunction(Variables& vars, long seconds, long offset, TimeFormatter timefunction,
                                 TagResults tagresults);

// Clock values.
Data* Today(const ClockContext& cx, TagResults tagresults);
Data* Now(const ClockContext& cx, TagResults tagresults);
Data* Time(const ClockContext& cx, TagResults tagresults);
Data* Tomorrow(const ClockContext& cx);
Data* Yesterdy(const ClockContext& cx);
Data* SysTime(const ClockContext& cx);

// Components as numbers.
Data* GetDay(const Data* datestruct);
Data* GetMonth(const Data* datestruct);
Data* GetYear(const Data* datestruct);
Data* GetHour(const Data* datestruct);
Data* GetMin(const Data* datestruct);

// Components and whole dates in a format.
Data* Day(const Data* datestruct, const Data* whatformat);
Data* DayOfWk(const Data* datestruct, const Data* whatformat);
Data* Month(const Data* datestruct, const Data* whatformat);
Data* Year(const Data* datestruct, const Data* whatformat);
Data* WeekOfYr(const Data* datestruct, const Data* whatformat);
Data* DayOfYr(const Data* datestruct, const Data* whatformat);
Data* FormDate(const Data* datestruct, const Data* whatformat);
Data* MakeDate(const Data* whatmonthstruct, const Data* whatdaystruct, const Data* whatyearstruct,
               const Data* whatformat);
Data* FormTime(const Data* timestruct, const Data* whatformat);
Data* AMPM(const Data* timestruct, const Data* whatformat);
Data* Hour(const Data* timestruct, const Data* whatformat);
Data* Minute(const Data* timestruct, const Data* whatformat);

// Runs an operation on a fresh NOW or TODAY value (the forms without a date) and frees it.
template <typename Operation>
Data* WithCurrent(const ClockContext& cx, Data* (*current)(const ClockContext&, TagResults), Operation operation) {
  Data* moment = current(cx, TagResults::kNone);
  Data* result = operation(moment);
  DataFree(moment);
  return result;
}
