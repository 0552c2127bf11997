/*
 * Drives the date arithmetic with tables of written inputs and expected text. The strings of a row
 * go through Run to one operation, and the answer is compared as a date, a time, TRUE, FALSE or
 * ERROR. Forms ending in 1 start from the fixture's clock, 12/31/1999 23:05:09, while those ending
 * in 2 take the starting date as an argument. Offsets beyond 30000 either way give ERROR, as do
 * day results past the clock's end.
 */
#include "library/date_offsets.h"

#include <gtest/gtest.h>

#include "tests/library/date_fixture.h"

namespace {

class DateOffsets : public DateTest {};

// Hour and minute offsets start from midnight when the date has no time: 30000 minutes are 20 days
// and 20 hours, taking 1/5/2000 to 01/25/2000 20:00. Day offsets print a time just when one was
// given. Hours count elapsed time, so one hour after 01:30 on 4/2/2000 is 03:30, because New York
// clocks skip from 2 to 3.
TEST_F(DateOffsets, HoursMinutesAndDays) {
  struct {
    Data* (*operation)(Variables&, const Data*, const Data*);
    const char* date;
    const char* n;
    const char* expected;
  } const cases[] = {
      {OffHour2, "1/5/2000 22:30", "3", "01/06/2000 01:30"},
      {OffHour2, "1/5/2000", "-1", "01/04/2000 23:00"},
      {OffHour2, "5", "30001", "ERROR"},
      {OffHour2, "1/5/2000", "30001", "ERROR"},
      {OffHour2, "1/5/2000", "1.5", "ERROR"},
      {OffHour2, "1/5/2000", "abc", "ERROR"},
      {OffHour2, "1/5/2000", "20000000000000", "ERROR"},
      {OffHour2, "2/30/2000", "1", "ERROR"},
      {OffHour2, "10:15", "2", "12:15"},
      {OffHour2, "23:30", "1", "00:30"},
      {OffHour2, "1/5/1960 23:30", "1", "00:30"},  // outside the clock: moved as a time only
      {OffHour2, "12/31/1999 23:00", "30000", "06/03/2003 23:00"},
      {OffHour2, "1/1/2000 00:00", "-30000", "07/30/1996 00:00"},
      {OffMin2, "12/31/1999 23:59", "2", "01/01/2000 00:01"},
      {OffMin2, "3/1/2000 00:00", "-1", "02/29/2000 23:59"},
      {OffMin2, "23:59", "2", "00:01"},
      {OffMin2, "1/5/2000 00:05", "-6", "01/04/2000 23:59"},
      {OffHour2, "1/5/2000 00:30", "-1", "01/04/2000 23:30"},
      {OffMin2, "1/5/2000", "30000", "01/25/2000 20:00"},
      {OffMin2, "1/5/2000", "-30001", "ERROR"},
      {OffDay2, "1/31/2000", "1", "02/01/2000"},
      {OffDay2, "3/1/2000", "-1", "02/29/2000"},
      {OffDay2, "3/1/2001", "-1", "02/28/2001"},
      {OffDay2, "12/31/1999", "1", "01/01/2000"},
      {OffDay2, "1/5/2000 10:00", "7", "01/12/2000 10:00"},
      {OffDay2, "1/5/2000", "10000", "05/23/2027"},
      {OffDay2, "1/5/2000", "30000", "ERROR"},
      {OffDay2, "10:00", "1", "ERROR"},
      {OffDay2, "1/5/2000", "30001", "ERROR"},
      {OffDay2, "1/17/2038", "1", "01/18/2038"},
      {OffDay2, "1/18/2038", "1", "ERROR"},  // 00:00:01 in New York is past the clock's end
      // Across a change of daylight saving time the time of day stays as written.
      {OffDay2, "4/1/2000 12:00", "1", "04/02/2000 12:00"},
      {OffDay2, "10/28/2000 12:00", "1", "10/29/2000 12:00"},
      {OffHour2, "4/2/2000 01:30", "1", "04/02/2000 03:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.operation, c.date, c.n), c.expected) << c.date << " " << c.n;
}

// The clock falls on a Friday and weeks begin on Sunday, so SUN of THIS week is 12/26. The NDy
// forms look strictly after today: FRI is a week away on 01/07, and LAST passes over 12/31 to
// 01/31.
TEST_F(DateOffsets, FormsWithoutADateUseTheClock) {
  EXPECT_EQ(Run(OffHour1, "2"), "01/01/2000 01:05");
  EXPECT_EQ(Run(OffMin1, "-6"), "12/31/1999 22:59");
  EXPECT_EQ(Run(OffDay1, "1"), "01/01/2000");
  EXPECT_EQ(Run(OffDay1, "x"), "ERROR");
  EXPECT_EQ(Run(DyByWk1, "THIS", "SUN"), "12/26/1999");
  EXPECT_EQ(Run(NDyByWk1, "THIS", "FRI"), "01/07/2000");
  EXPECT_EQ(Run(DyByMn1, "NEXT", "LAST"), "01/31/2000");
  EXPECT_EQ(Run(NDyByMn1, "THIS", "LAST"), "01/31/2000");
  EXPECT_EQ(Run(NDyByYr1, "THIS", "DEC", "31"), "12/31/2000");
}

// 1/5/2000 is a Wednesday, so its week runs from 1/2 to 1/8. DyByWk2 moves whole weeks and then
// picks the weekday, even one already gone. NDyByWk2 finds the next such day first and then adds
// the offset, so NEXT with THIS gives 1/12 plus a week, 1/19.
TEST_F(DateOffsets, DaysByWeekMonthAndYear) {
  struct {
    Data* (*operation)(Variables&, const Data*, const Data*, const Data*);
    const char* date;
    // LAST means -1 here, but the final day in the day column.
    const char* offset;
    const char* day;
    const char* expected;
  } const cases[] = {
      {DyByWk2, "1/5/2000", "THIS", "SUN", "01/02/2000"},
      {DyByWk2, "1/5/2000", "NEXT", "FRIDAY", "01/14/2000"},
      {DyByWk2, "1/5/2000", "LAST", "THIS", "12/29/1999"},
      {DyByWk2, "1/5/2000", "this", "sat", "01/08/2000"},
      {DyByWk2, "1/5/2000", "-2", "7", "12/25/1999"},
      {DyByWk2, "1/5/2000", "THIS", "8", "ERROR"},
      {DyByWk2, "1/5/2000", "THIS", "SATURDAYS", "ERROR"},
      {DyByWk2, "1/5/2000", "30001", "SUN", "ERROR"},
      {DyByWk2, "10:00", "THIS", "SUN", "ERROR"},
      {DyByWk2, "1/5/1960", "THIS", "SUN", "ERROR"},
      {NDyByWk2, "1/5/2000", "THIS", "FRI", "01/07/2000"},
      {NDyByWk2, "1/5/2000", "THIS", "WED", "01/12/2000"},
      {NDyByWk2, "1/5/2000", "THIS", "MON", "01/10/2000"},
      {NDyByWk2, "1/5/2000", "NEXT", "THIS", "01/19/2000"},
      {DyByMn2, "1/31/2000", "NEXT", "LAST", "02/29/2000"},
      {DyByMn2, "1/31/2000", "NEXT", "THIS", "02/29/2000"},
      {DyByMn2, "1/31/2001", "NEXT", "END", "02/28/2001"},
      {DyByMn2, "11/15/1999", "3", "END", "02/29/2000"},
      {DyByMn2, "1/15/2000", "LAST", "FIRST", "12/01/1999"},
      {DyByMn2, "1/15/2000", "THIS", "0", "12/31/1999"},
      {DyByMn2, "1/15/2000", "THIS", "32", "02/01/2000"},
      {DyByMn2, "1/15/2000", "-13", "THIS", "12/15/1998"},
      {DyByMn2, "1/15/2000", "THIS", "DAY", "ERROR"},
      {NDyByMn2, "1/31/2000", "THIS", "LAST", "02/29/2000"},
      {NDyByMn2, "1/10/2000", "THIS", "15", "01/15/2000"},
      {NDyByMn2, "1/20/2000", "THIS", "15", "02/15/2000"},
      {NDyByMn2, "12/20/1999", "THIS", "FIRST", "01/01/2000"},
      {NDyByMn2, "1/31/2000", "THIS", "31", "03/02/2000"},  // a number is not resolved again
      {NDyByMn2, "1/31/2000", "THIS", "40", "02/09/2000"},
  };
  // For months, LAST and END, and THIS when the month is too short, settle on the month's real
  // last day. Plain numbers carry instead: day 0 of January is 12/31, and day 31 of February 2000
  // becomes 03/02. Day 40 already lies after 1/31, so NDyByMn2 stays with January and gives 02/09.
  for (const auto& c : cases)
    EXPECT_EQ(Run(c.operation, c.date, c.offset, c.day), c.expected) << c.date << " " << c.offset << " " << c.day;
}

// The day must fall strictly after the start before the yearly offset applies. From 4/15/2000,
// THIS 4/15 is in 2001 and NEXT in 2002; from 1/5/2000, January 1 is next due in 2001 and LAST
// brings it back to 2000. An offset of 40 would reach 2041, past the clock.
TEST_F(DateOffsets, NextDayByYear) {
  struct {
    const char* date;
    const char* offset;
    const char* month;
    const char* day;
    const char* expected;
  } const cases[] = {
      {"1/5/2000", "THIS", "APR", "15", "04/15/2000"},     {"5/5/2000", "THIS", "APRIL", "15", "04/15/2001"},
      {"3/1/2003", "THIS", "FEB", "LAST", "02/29/2004"},   {"4/15/2000", "THIS", "4", "15", "04/15/2001"},
      {"4/15/2000", "NEXT", "THIS", "THIS", "04/15/2002"}, {"1/5/2000", "LAST", "FIRST", "FIRST", "01/01/2000"},
      {"1/5/2000", "THIS", "LAST", "END", "12/31/2000"},   {"1/5/2000", "THIS", "13", "1", "ERROR"},
      {"1/5/2000", "THIS", "JUNE", "FIFTH", "ERROR"},      {"1/5/2000", "40", "JAN", "1", "ERROR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(NDyByYr2, c.date, c.offset, c.month, c.day), c.expected) << c.date << " " << c.month;
}

TEST_F(DateOffsets, Predicates) {
  // The clock stands at 12/31/1999 23:05:09.
  struct {
    // A date without a time is compared by whole days, so today is neither future nor past. With a
    // time the seconds count: 23:05 is past at 23:05:09, and 23:06 is future.
    Data* (*operation)(const ClockContext&, const Data*);
    const char* date;
    const char* expected;
  } const cases[] = {
      {IsFuture, "12/31/1999", "FALSE"},      {IsPast, "12/31/1999", "FALSE"},
      {IsFuture, "1/1/2000", "TRUE"},         {IsPast, "12/30/1999", "TRUE"},
      {IsFuture, "12/31/1999 23:06", "TRUE"}, {IsFuture, "12/31/1999 23:05", "FALSE"},
      {IsPast, "12/31/1999 23:05", "TRUE"},   {IsPast, "12/31/1999 23:04", "TRUE"},
      {IsFuture, "23:59", "ERROR"},           {IsFuture, "1/5/1960", "ERROR"},
      {IsToday, "12/31/1999 00:00", "TRUE"},  {IsToday, "12/31/99 23:59", "TRUE"},
      {IsToday, "1/1/2000", "FALSE"},         {IsToday, "1/5/1960", "ERROR"},
      {IsWkDay, "1/8/2000", "FALSE"},         {IsWkEnd, "1/8/2000", "TRUE"},
      {IsWkEnd, "1/9/2000", "TRUE"},          {IsWkDay, "1/10/2000", "TRUE"},
      {IsWkDay, "1/7/2000", "TRUE"},          {IsWkEnd, "1/7/2000", "FALSE"},
      {IsWkDay, "2/30/2000", "ERROR"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.operation, c.date), c.expected) << c.date;
  // IsSameDt ignores the time of day and accepts dates outside the clock, so two dates in 1960 can
  // match; a text with no date gives ERROR.
  EXPECT_EQ(Run(IsSameDt, "1/5/2000 10:00", "01/05/00"), "TRUE");
  EXPECT_EQ(Run(IsSameDt, "1/5/1960", "1/5/60"), "TRUE");
  EXPECT_EQ(Run(IsSameDt, "1/5/2000", "1/6/2000"), "FALSE");
  EXPECT_EQ(Run(IsSameDt, "1/5/2000", "10:00"), "ERROR");
}

TEST_F(DateOffsets, PredicatesFollowTheOffsetUnlessSwitchedOff) {
  SetOffsetHours("2");  // the offset clock is 01/01/2000 01:05
  EXPECT_EQ(Run(IsToday, "1/1/2000"), "TRUE");
  EXPECT_EQ(Run(IsFuture, "1/1/2000 00:30"), "FALSE");
  // Without the offset the clock is 12/31/1999 23:05 again, so 00:30 on January 1 turns from past
  // to future.
  clock_.use_no_time_offset = 1;
  EXPECT_EQ(Run(IsToday, "1/1/2000"), "FALSE");
  EXPECT_EQ(Run(IsFuture, "1/1/2000 00:30"), "TRUE");
}

TEST_F(DateOffsets, TablesAreRefused) {
  Data* table = TwoCellTable();
  Data* text = DataCreateString("1/5/2000");
  Data* word = DataCreateString("THIS");
  // The braced list finishes all seven calls before the loop body runs. Each result is a separate
  // value to free, and the shared arguments are freed once afterwards.
  for (Data* result :
       {OffHour2(CurrentRun().vars, table, word), OffDay2(CurrentRun().vars, text, table),
        DyByWk2(CurrentRun().vars, text, word, table), DyByMn2(CurrentRun().vars, table, word, word),
        NDyByYr2(CurrentRun().vars, text, word, word, table), IsFuture(cx(), table), IsSameDt(text, table)}) {
    EXPECT_EQ(result->first(), "ERROR");
    DataFree(result);
  }
  for (Data* d : {table, text, word}) DataFree(d);
}

}  // namespace
