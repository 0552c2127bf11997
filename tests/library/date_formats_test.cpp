/*
 * Checks the exact texts that the clock built-ins, format words and number getters give for dates
 * and times. DateTest sets New York time and a clock at 12/31/1999 23:05:09 before each test;
 * tests that need another moment or zone change it themselves. Run builds one-cell arguments from
 * texts and frees them, so the table refusals call the built-ins directly and free their own data.
 */
#include "library/date_formats.h"
#include "language/run.h"

#include <gtest/gtest.h>

#include "library/date_model.h"
#include "tests/library/date_fixture.h"

namespace {

class DateFormats : public DateTest {};

TEST_F(DateFormats, ClockValues) {
  EXPECT_EQ(Run(Today), "12/31/1999");
  EXPECT_EQ(Run(Now), "12/31/1999 23:05");
  EXPECT_EQ(Run(Time), "23:05");
  EXPECT_EQ(Run(Tomorrow), "01/01/2000");
  EXPECT_EQ(Run(Yesterdy), "12/30/1999");
  EXPECT_EQ(Run(SysTime), std::to_string(fixed_now_));
}

TEST_F(DateFormats, TagResultsOnlyWhenFlagged) {
  // The marker reveals an unwanted write: Tomorrow must leave it in place, whereas Now with kStore
  // replaces it with a table.
  Store("TAGRESULTS", DataCreateString("untouched"));
  EXPECT_EQ(Run(Tomorrow), "01/01/2000");
  EXPECT_EQ(GetData(CurrentRun().vars, "TAGRESULTS")->first(), "untouched");

  EXPECT_EQ(Run(Now, TagResults::kStore), "12/31/1999 23:05");
  Data* tag = GetData(CurrentRun().vars, "TAGRESULTS");
  ASSERT_EQ(tag->cols, 7);
  ASSERT_EQ(tag->rows, 2);
  // The second cell counts years from 1900, so 1999 gives 99 and the year 2000 below gives 100,
  // not 00. Months count from 1, and the numbers carry no leading zeros.
  const char* row1[] = {"TRUE", "99", "12", "31", "23", "5", "9"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(DataGetIndex(tag, c, 0), row1[c]) << c;
  EXPECT_EQ(DataGetIndex(tag, 0, 1), "OK");
  for (int c = 1; c < 7; ++c) EXPECT_EQ(DataGetIndex(tag, c, 1), "") << c;

  SetLocalClock(2000, 1, 2, 3, 4, 5);
  EXPECT_EQ(Run(Time, TagResults::kStore), "03:04");
  EXPECT_EQ(DataGetIndex(GetData(CurrentRun().vars, "TAGRESULTS"), 1, 0), "100");
}

TEST_F(DateFormats, TomorrowFailsAtTheClocksEnd) {
  // A day later would pass 2^31 - 1 seconds, so the answer must be ERROR and not a wrapped date.
  // TearDown puts the real clock back.
  CurrentRun().settings.server_clock = [] { return std::int64_t{2147483647}; };  // the clock's last second
  EXPECT_EQ(Run(Tomorrow), "ERROR");
}

TEST_F(DateFormats, TomorrowAndYesterdayAreCalendarDays) {
  // 2 April 2000 had 23 hours in New York, 29 October 2000 had 25.
  SetLocalClock(2000, 4, 2, 0, 30, 0);
  EXPECT_EQ(Run(Yesterdy), "04/01/2000");
  EXPECT_EQ(Run(Tomorrow), "04/03/2000");
  // Adding 24 hours to 23:30 would land on 04/03 at 00:30 and skip the 23-hour day altogether.
  SetLocalClock(2000, 4, 1, 23, 30, 0);
  EXPECT_EQ(Run(Tomorrow), "04/02/2000");
  // Going back 24 hours from 23:30 on the 25-hour day would only reach 00:30 of the same date, so
  // Yesterdy has to step by date.
  SetLocalClock(2000, 10, 29, 23, 30, 0);
  EXPECT_EQ(Run(Yesterdy), "10/28/2000");
  EXPECT_EQ(Run(Tomorrow), "10/30/2000");
  SetLocalClock(2000, 10, 28, 0, 30, 0);
  EXPECT_EQ(Run(Tomorrow), "10/29/2000");
}

// The date field also carries bare times such as "21:30" for the time built-ins.
struct FormatCase {
  Data* (*operation)(const Data*, const Data*);
  const char* date;
  const char* format;
  const char* expected;
};

// Format words ignore case, and an unknown or empty word falls back to the built-in's default
// form. WeekOfYr starts weeks on Sunday for SHORT and on Monday for LONG and NUMBER, with 1
// January in week 1. As 1/1/2000 was a Saturday, Sunday 1/2 is week 02 for SHORT but still 01 for
// LONG. Day 366 of that year is a Sunday, 52 weeks after 1/2, hence 54.
TEST_F(DateFormats, FormatWords) {
  const FormatCase cases[] = {
      {FormDate, "1/5/1999", "SHORT", "Jan 5, 99"},
      {FormDate, "1/5/1999", "short", "Jan 5, 99"},
      {FormDate, "1/5/1999", "LONG", "January 5, 1999"},
      {FormDate, "12/25/2005 10:00", "LONG", "December 25, 2005"},
      {FormDate, "1/5/1999", "MILITARY", "01/05/1999"},
      {FormDate, "1/5/1999", "NUMBER", "01/05/1999"},
      {FormDate, "1/5/1999", "", "01/05/1999"},
      {FormDate, "1/5/1999", "anything", "01/05/1999"},
      {Day, "1/5/1999", "SHORT", "5"},
      {Day, "1/5/1999", "LONG", "05"},
      {Day, "1/5/1999", "", "05"},
      {DayOfWk, "1/5/1999", "SHORT", "Tues"},
      {DayOfWk, "1/7/1999", "SHORT", "Thur"},
      {DayOfWk, "1/6/1999", "SHORT", "Wed"},
      {DayOfWk, "1/5/1999", "NUMBER", "3"},
      {DayOfWk, "1/3/1999", "NUMBER", "1"},
      {DayOfWk, "1/5/1999", "LONG", "Tuesday"},
      {DayOfWk, "1/9/1999", "MILITARY", "Saturday"},
      {Month, "1/5/1999", "NUMBER", "1"},
      {Month, "11/5/1999", "NUMBER", "11"},
      {Month, "1/5/1999", "SHORT", "Jan"},
      {Month, "9/5/1999", "SHORT", "Sep"},
      {Month, "9/5/1999", "LONG", "September"},
      {Month, "9/5/1999", "x", "September"},
      {Year, "1/5/05", "SHORT", "05"},
      {Year, "1/5/05", "LONG", "2005"},
      {Year, "1/5/99", "NUMBER", "1999"},
      {WeekOfYr, "1/1/2000", "SHORT", "01"},
      {WeekOfYr, "1/1/2000", "LONG", "01"},
      {WeekOfYr, "1/2/2000", "SHORT", "02"},
      {WeekOfYr, "1/2/2000", "LONG", "01"},
      {WeekOfYr, "1/3/2000", "SHORT", "02"},
      {WeekOfYr, "1/3/2000", "NUMBER", "02"},
      {WeekOfYr, "12/31/2000", "SHORT", "54"},
      {DayOfYr, "12/31/2000", "", "366"},
      {DayOfYr, "1/1/2001", "SHORT", "1"},
      {FormTime, "0:00", "", "Midnight"},
      {FormTime, "12:00", "", "Noon"},
      {FormTime, "13:05", "", "1:05 P.M."},
      {FormTime, "0:05", "", "12:05 A.M."},
      {FormTime, "9:00", "", "9 A.M."},
      {FormTime, "12:30", "", "12:30 P.M."},
      {FormTime, "23:07", "", "11:07 P.M."},
      {FormTime, "9:30", "SHORT", "9:30 AM"},
      {FormTime, "0:00", "SHORT", "12 AM"},
      {FormTime, "12:00", "SHORT", "12 PM"},
      {FormTime, "15:04", "SHORT", "3:04 PM"},
      {FormTime, "9:30", "LONG", "09:30 A.M."},
      {FormTime, "12:00", "LONG", "12:00 P.M."},
      {FormTime, "21:30", "MILITARY", "21:30"},
      {FormTime, "1/5/1999 21:30", "NUMBER", "21:30"},
      {Hour, "21:30", "", "09"},
      {Hour, "21:30", "MILITARY", "21"},
      {Hour, "0:30", "NUMBER", "12"},
      {Minute, "21:05", "SHORT", "05"},
      {AMPM, "21:30", "", "P.M."},
      {AMPM, "21:30", "SHORT", "PM"},
      {AMPM, "11:59", "LONG", "A.M."},
      {AMPM, "12:00", "MILITARY", "P.M."},
      // Refusals: no date, no time, a refused text, outside the clock.
      {FormDate, "10:30", "LONG", "ERROR"},
      {Day, "2/30/2000", "", "ERROR"},
      {Day, "1/5/1960", "", "ERROR"},
      {FormTime, "1/5/1999", "", "ERROR"},
      {Hour, "25:00", "", "ERROR"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(Run(c.operation, c.date, c.format), c.expected) << c.date << " " << c.format;
}

TEST_F(DateFormats, ComponentsAsNumbers) {
  EXPECT_EQ(Run(GetDay, "1/5/1960"), "5");  // no clock conversion, so any year of the rule
  EXPECT_EQ(Run(GetMonth, "12/5/1960"), "12");
  // Two-digit years fall in either century: 60 is read as 1960 and 07 as 2007.
  EXPECT_EQ(Run(GetYear, "1/5/60"), "1960");
  EXPECT_EQ(Run(GetYear, "1/5/07"), "2007");
  EXPECT_EQ(Run(GetHour, "1/5/1999 07:08"), "7");
  EXPECT_EQ(Run(GetMin, "07:08"), "8");
  EXPECT_EQ(Run(GetHour, "1/5/1999"), "ERROR");
  EXPECT_EQ(Run(GetDay, "10:00"), "ERROR");
  // A date without a year is refused even though only the day is asked for.
  EXPECT_EQ(Run(GetDay, "1/5"), "ERROR");
}

TEST_F(DateFormats, MakeDate) {
  // 2001 is not a leap year, so 29 February is refused before any formatting matters.
  EXPECT_EQ(Run(MakeDate, "2", "29", "2001", "LONG"), "ERROR");
  EXPECT_EQ(Run(MakeDate, "1", "5", "99", "LONG"), "January 5, 1999");
  EXPECT_EQ(Run(MakeDate, "1", "", "99", "LONG"), "ERROR");
  // Unlike GetDay, MakeDate refuses 1960, a year before the clock begins.
  EXPECT_EQ(Run(MakeDate, "1", "5", "1960", ""), "ERROR");
}

TEST_F(DateFormats, TablesAreRefused) {
  Data* table = TwoCellTable();
  Data* text = DataCreateString("1/5/1999");
  Data* word = DataCreateString("LONG");
  for (Data* result : {FormDate(table, word), FormDate(text, table), GetDay(table), FormTime(table, word),
                       MakeDate(text, text, table, word)}) {
    EXPECT_EQ(result->first(), "ERROR");
    DataFree(result);
  }
  for (Data* d : {table, text, word}) DataFree(d);
}

TEST_F(DateFormats, TimeFormsIgnoreTheZonesDaylightSaving) {
  // A bare time carries no date, so it must not pick up the summer hour of some assumed day:
  // midnight has to stay Midnight and 23:00 has to stay 23. TearDown restores the earlier zone.
  SetZone("Australia/Sydney");  // 1 January lies in summer time there
  EXPECT_EQ(Run(FormTime, "0:00", ""), "Midnight");
  EXPECT_EQ(Run(Hour, "23:00", "MILITARY"), "23");
}

}  // namespace
