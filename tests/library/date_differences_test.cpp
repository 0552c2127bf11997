/*
 * Pins the date difference built-ins to exact texts: whole units between two dates, distances to
 * and from the clock, and spans worded in several units. Rows hold plain texts that Run turns into
 * cells, and a refusal comes back as the text ERROR. The expected values rest on the New York zone
 * and the fixed clock that DateTest sets before each test.
 */
#include "library/date_differences.h"

#include <gtest/gtest.h>

#include "tests/library/date_fixture.h"

namespace {

class DateDifferences : public DateTest {};

// Days count changes of date: 23:00 to 01:00 the next day gives 1, while 00:00 to 23:59 gives 0.
// Months and years count completed ones, so 6/15/1998 to 6/14/2000 is 1 year. Weekdays include the
// earlier date but not the later: Friday 1/7 to Monday 1/10 gives 1, Saturday 1/8 to Monday gives
// 0. An earlier second date makes the count negative.
TEST_F(DateDifferences, WholeUnits) {
  struct {
    const char* date1;
    const char* date2;
    const char* unit;
    // ERROR is expected for an unknown unit, a time without a date, a day the month lacks, and the
    // years 1960 and 2050.
    const char* expected;
  } const cases[] = {
      {"1/1/2000", "1/2/2000 12:00", "HR", "36"},
      {"1/1/2000", "1/2/2000 12:00", "HOURS", "36"},
      {"1/1/2000", "1/2/2000 12:00", "hr", "36"},
      {"1/2/2000 12:00", "1/1/2000", "HR", "-36"},
      {"1/1/2000", "1/1/2000 01:59", "MN", "119"},
      {"1/1/2000", "1/1/2000 01:59", "minutes", "119"},
      {"1/1/2000 23:00", "1/2/2000 01:00", "DY", "1"},
      {"1/2/2000", "1/1/2000", "DY", "-1"},
      {"1/1/2000", "1/1/2000 23:59", "DAYS", "0"},
      {"2/28/2000", "3/1/2000", "DY", "2"},
      {"12/31/1999", "1/1/2001", "DY", "367"},
      {"1/1/2000", "1/15/2000", "WK", "2"},
      {"1/1/2000", "1/14/2000 23:59", "WEEKS", "1"},
      {"1/15/2000", "1/1/2000", "WK", "-2"},
      {"1/31/2000", "2/29/2000", "MT", "0"},
      {"1/31/2000", "3/1/2000", "MT", "1"},
      {"3/1/2000", "1/31/2000", "MT", "-1"},
      {"1/15/2000", "1/15/2001", "MONTHS", "12"},
      {"6/15/1998", "6/14/2000", "YR", "1"},
      {"6/15/1998", "6/15/2000", "YEARS", "2"},
      {"6/15/2000", "6/16/1998", "YR", "-1"},
      {"1/3/2000", "1/10/2000", "WD", "5"},
      {"1/7/2000", "1/10/2000", "WD", "1"},
      {"1/10/2000", "1/7/2000", "WD", "-1"},
      {"1/8/2000", "1/10/2000", "WEEKDAYS", "0"},
      {"1/3/2000", "1/21/2000", "WD", "14"},
      {"1/3/2000 10:00", "1/5/2000 09:00", "WD", "1"},  // whole days only
      {"1/1/2000", "1/2/2000", "SECONDS", "ERROR"},
      {"1/1/2000", "10:00", "HR", "ERROR"},
      {"2/30/2000", "1/1/2000", "HR", "ERROR"},
      {"1/1/1960", "1/1/2000", "DY", "ERROR"},
      {"1/1/2000", "1/1/2050", "YR", "ERROR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(TimeBet, c.date1, c.date2, c.unit), c.expected) << c.date1 << " " << c.date2 << " " << c.unit;
}

TEST_F(DateDifferences, TillAndFromTheClock) {
  // The clock stands at 12/31/1999 23:05:09.
  EXPECT_EQ(Run(DateFrom, "12/30/1999", "DY"), "1");
  // A date already past gives 0 here, not a negative count, and the From built-ins do the same for
  // a date still ahead.
  EXPECT_EQ(Run(DateTill, "12/30/1999", "DY"), "0");
  EXPECT_EQ(Run(DateTill, "12/31/1999", "DY"), "0");
  EXPECT_EQ(Run(DateTill, "1/2/2000", "DY"), "2");
  EXPECT_EQ(Run(DateFrom, "1/2/2000", "DY"), "0");
  // The clock's seconds do not count. From 23:05:09 only 1 hour, 59 minutes and 51 seconds remain,
  // yet the answer is 2 because the span runs from 23:05.
  EXPECT_EQ(Run(TimeTill, "1/1/2000 01:05", "HR"), "2");
  EXPECT_EQ(Run(TimeTill, "12/31/1999 22:00", "HR"), "0");
  EXPECT_EQ(Run(TimeFrom, "12/31/1999 22:00", "MN"), "65");
  EXPECT_EQ(Run(TimeFrom, "1/1/2000", "MN"), "0");
  EXPECT_EQ(Run(TimeFrom, "12/31/1998 23:05", "YR"), "1");
  EXPECT_EQ(Run(DateTill, "3/31/2000", "MT"), "3");
  EXPECT_EQ(Run(TimeTill, "1/1/2000", "XX"), "ERROR");
}

// The two units bound the breakdown and may come in either order. Amounts of zero between them are
// left out, but the smallest unit stays after a larger one even at zero, and then no After or
// Before follows. Months are stepped from the earlier date: 1/20 plus one month is 2/20, and the
// 19 days to 3/10 read as 2 weeks and 5 days.
TEST_F(DateDifferences, MixedUnits) {
  struct {
    const char* date1;
    const char* date2;
    const char* unit1;
    const char* unit2;
    const char* expected;
  } const cases[] = {
      {"1/1/1999", "3/15/2001 10:30", "MN", "YR", "2 Years, 2 Months, 2 Weeks, 10 Hours, 30 Minutes After"},
      {"1/1/1999", "3/15/2001 10:30", "YR", "MN", "2 Years, 2 Months, 2 Weeks, 10 Hours, 30 Minutes After"},
      {"3/10/2000", "1/20/2000", "DY", "MT", "1 Month, 2 Weeks, 5 Days Before"},
      {"1/1/2000", "1/2/2000", "MN", "DY", "1 Day, 0 Minutes"},
      {"1/5/2000", "1/5/2000", "DY", "WK", "0 Days"},
      {"1/1/2000", "1/2/2000", "WD", "DY", "ERROR"},
      {"1/1/2000", "1/2/2000", "DY", "YEARS", "1 Day After"},
      {"1/1/2000", "3/1/2001", "MT", "MT", "14 Months After"},
      {"1/1/2000", "3/1/2001", "YR", "YR", "1 Year After"},
      {"1/1/2000", "1/1/2001", "MT", "YR", "1 Year, 0 Months"},
      {"1/1/2000", "1/3/2000 01:00", "HR", "HR", "49 Hours After"},
      {"1/1/2000", "1/1/2000 00:01", "MN", "WK", "1 Minute After"},
      {"1/1/2000 00:02", "1/1/2000", "MN", "HR", "2 Minutes Before"},
      // Moving by whole months overshoots: the smaller amounts are those of the overshoot.
      {"1/10/2000 10:00", "2/10/2000 09:00", "MN", "MT", "1 Month, 1 Hour, 0 Minutes"},
      {"1/31/2000", "3/1/2000", "DY", "MT", "1 Month, 1 Day After"},
      {"1/1/2000", "10:00", "DY", "MT", "ERROR"},
      {"1/1/2000", "1/2/2000", "DY", "SECONDS", "ERROR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(MTimeBet, c.date1, c.date2, c.unit1, c.unit2), c.expected) << c.date1 << " " << c.date2;
}

TEST_F(DateDifferences, MixedTillAndFrom) {
  EXPECT_EQ(Run(MTimeTll, "12/1/1999", "DY", "WK"), "0 Days");
  // Eight days split into one week and one day. Unlike MTimeBet, these built-ins add no After or
  // Before to a nonzero answer.
  EXPECT_EQ(Run(MTimeFrm, "12/23/1999 23:05", "DY", "WK"), "1 Week, 1 Day");
  EXPECT_EQ(Run(MDateFrm, "12/23/1999", "DY", "WK"), "1 Week, 1 Day");
  EXPECT_EQ(Run(MDateTll, "1/2/2000", "DY", "WK"), "2 Days");
  EXPECT_EQ(Run(MTimeTll, "1/1/2000 01:06", "MN", "HR"), "2 Hours, 1 Minute");
  EXPECT_EQ(Run(MTimeFrm, "1/1/2000", "MN", "HR"), "0 Minutes");
}

// 2 April 2000 had 23 hours in New York and 29 October 2000 had 25.
TEST_F(DateDifferences, DaylightSavingSpans) {
  struct {
    Data* (*operation)(const Data*, const Data*, const Data*);
    const char* date1;
    const char* date2;
    const char* unit;
    const char* expected;
  } const cases[] = {
      {TimeBet, "4/1/2000 12:00", "4/3/2000 12:00", "HR", "47"},
      {TimeBet, "4/1/2000 12:00", "4/3/2000 12:00", "DY", "2"},
      {TimeBet, "4/2/2000", "4/3/2000", "DY", "1"},
      {TimeBet, "4/2/2000", "4/3/2000", "HR", "23"},
      {TimeBet, "10/29/2000", "10/30/2000", "HR", "25"},
      {TimeBet, "10/29/2000", "10/30/2000", "DY", "1"},
      {TimeBet, "3/27/2000", "4/3/2000", "WK", "1"},
      {TimeBet, "3/27/2000", "4/3/2000", "WD", "5"},
      {TimeBet, "4/3/2000", "3/27/2000", "WD", "-5"},
      {TimeBet, "3/31/2000", "4/3/2000", "WD", "1"},
      {TimeBet, "10/23/2000", "10/30/2000", "WK", "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(c.operation, c.date1, c.date2, c.unit), c.expected) << c.date1 << " " << c.date2;
  // Days follow the calendar even when they are short: this span lasts 23 hours but is one full
  // day with nothing left. With hours as the largest unit, the same span reads as 23 hours.
  EXPECT_EQ(Run(MTimeBet, "4/2/2000", "4/3/2000", "MN", "WK"), "1 Day, 0 Minutes");
  EXPECT_EQ(Run(MTimeBet, "3/27/2000", "4/3/2000", "DY", "WK"), "1 Week, 0 Days");
  EXPECT_EQ(Run(MTimeBet, "10/29/2000", "10/30/2000", "HR", "DY"), "1 Day, 0 Hours");
  // One calendar day leads to 4/2 12:00, and 23 hours remain until 4/3 11:00. Dividing the 46
  // elapsed hours by 24 would leave 22 instead.
  EXPECT_EQ(Run(MTimeBet, "4/1/2000 12:00", "4/3/2000 11:00", "MN", "DY"), "1 Day, 23 Hours, 0 Minutes");
  EXPECT_EQ(Run(MTimeBet, "4/2/2000", "4/3/2000", "MN", "HR"), "23 Hours, 0 Minutes");
  EXPECT_EQ(Run(MTimeBet, "3/2/2000", "4/3/2000 01:00", "HR", "MT"), "1 Month, 1 Day, 1 Hour After");
}

TEST_F(DateDifferences, TablesAreRefused) {
  Data* table = TwoCellTable();
  Data* text = DataCreateString("1/5/2000");
  Data* unit = DataCreateString("DY");
  // The same three arguments serve four calls, so they are freed once after the loop, while each
  // result is freed as soon as it is checked.
  for (Data* result : {TimeBet(table, text, unit), TimeBet(text, text, table), MTimeBet(text, table, unit, unit),
                       MTimeBet(text, text, unit, table)}) {
    EXPECT_EQ(result->first(), "ERROR");
    DataFree(result);
  }
  for (Data* d : {table, text, unit}) DataFree(d);
}

}  // namespace
