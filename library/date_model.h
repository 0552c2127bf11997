// Date texts: month/day/year, an optional hour:minute, and their conversion to the clock.
#pragma once

#include <ctime>
#include <string_view>

struct Data;

// One component: a legal whole number in int32 range that is not too big; false otherwise.
bool ParseWholeNumber(std::string_view text, long* value);

// Components are -1 when absent or invalid.
int ParseMonth(std::string_view text);
int ParseDay(std::string_view text);
int ParseYear(std::string_view text);
int ParseHour(std::string_view text);
int ParseMinute(std::string_view text);

// 0 when the text is a valid date text, -1 when not; the five components are filled either way.
int ParseDateAndTime(std::string_view datestring, int* month, int* day, int* year, int* hour, int* minute);

int IsLeapYear(int year);
int DaysInMonth(int month, int year);

// The clock value of hour:minute:01 local time (00:00:01 for NumberSeconds), or -1 outside
// 1970 .. 2038-01-19 03:14:07 UTC. Fields out of range carry as the local-time conversion does.
long NumberSeconds(int day, int month, int year);
long NumberSecondsWithTime(int day, int month, int year, int hour, int minute);  // -1 counts as 0
// The same with every field taken as it is (an hour of -1 is the last hour of the day before).
long LocalClockValue(int day, int month, int year, int hour, int minute);

// The local-time breakdown of a clock value; false when it cannot be broken down.
bool LocalTime(long seconds, std::tm* out);

// Days since 1970-01-01 of a calendar date; the month may lie outside 1..12 and the day
// outside the month, both carrying as NumberSeconds carries them.
long DayNumber(int day, int month, int year);

// A parsed date text.
struct DateText {
  int month = -1, day = -1, year = -1, hour = -1, minute = -1;
  bool HasDate() const { return year != -1; }  // month, day and year come together
  bool HasTime() const { return hour != -1; }  // hour and minute come together
};
// Reads the first cell of a one-cell value; false for a table or a text that is no date text.
bool ReadDateText(const Data* value, DateText* date);

// ISDATE
Data* CheckDate(const Data* timestruct);
