/*
 * Checks how written dates become numbers: a table of texts goes through ParseDateAndTime, and
 * day, month and year values go through NumberSeconds and DayNumber. Seconds depend on the time
 * zone and must fit a 32-bit clock, with -1 for a date outside it, so the conversion test sets its
 * zone first. Parsing gives month before day, whereas the conversions take day before month.
 */
#include "library/date_model.h"

#include <gtest/gtest.h>

#include "tests/library/date_fixture.h"

namespace {

// A result of 0 means the text was accepted and -1 that it was refused. A field that is absent or
// out of range is -1, while good fields survive a refusal: 2/29/1999 fails yet still yields 2, 29
// and 1999.
struct ParseCase {
  const char* text;
  int result, month, day, year, hour, minute;
};

TEST(DateParse, ValidAndInvalidTexts) {
  // Two-digit years up to 20 belong to 2000 and later ones to 1900, so 20 gives 2020 and 21 gives
  // 1921. Full years run from 1900 to 2077.
  const ParseCase cases[] = {
      {"1/5/1999", 0, 1, 5, 1999, -1, -1},
      {"01/05/1999", 0, 1, 5, 1999, -1, -1},
      {"12/31/99", 0, 12, 31, 1999, -1, -1},
      {"2/29/2000", 0, 2, 29, 2000, -1, -1},
      {"2/29/1900", 0, 2, 29, 1900, -1, -1},  // every fourth year leaps, centuries too
      {"1/5/05", 0, 1, 5, 2005, -1, -1},
      {"1/5/20", 0, 1, 5, 2020, -1, -1},
      {"1/5/21", 0, 1, 5, 1921, -1, -1},
      {"1/5/2077", 0, 1, 5, 2077, -1, -1},
      {"1/5/1999 00:00", 0, 1, 5, 1999, 0, 0},
      {"23:59", 0, -1, -1, -1, 23, 59},
      {"0:0", 0, -1, -1, -1, 0, 0},
      {"1/5/1999 10:30 PM", 0, 1, 5, 1999, 10, 30},
      {"1/5/1999 noon", 0, 1, 5, 1999, -1, -1},
      {"1//5/1999", 0, 1, 5, 1999, -1, -1},
      {" 1 / 05 /1999.0", 0, 1, 5, 1999, -1, -1},
      {"1/5/1999  7:05", 0, 1, 5, 1999, 7, 5},
      {"1/5/1999\n7:05", 0, 1, 5, 1999, 7, 5},
      {"1/5", -1, 1, 5, -1, -1, -1},
      {"2/29/1999", -1, 2, 29, 1999, -1, -1},
      {"4/31/2000", -1, 4, 31, 2000, -1, -1},
      {"13/1/2000", -1, -1, 1, 2000, -1, -1},
      {"1/5/1899", -1, 1, 5, -1, -1, -1},
      {"1/5/2078", -1, 1, 5, -1, -1, -1},
      {"1/5/100", -1, 1, 5, -1, -1, -1},
      {"1/5/-1", -1, 1, 5, -1, -1, -1},
      {"1.5/5/2000", -1, -1, 5, 2000, -1, -1},
      {"24:00", -1, -1, -1, -1, -1, 0},
      {"10:60", -1, -1, -1, -1, 10, -1},
      {"10:30:15", -1, -1, -1, -1, 10, -1},
      {"1/5/1999 10", -1, 1, 5, 1999, 10, -1},
      {"10", -1, -1, -1, -1, 10, -1},
      {"1-5-1999", -1, -1, -1, -1, -1, -1},
      {"", -1, -1, -1, -1, -1, -1},
      {"/", -1, -1, -1, -1, -1, -1},
      {"// 10:30", -1, -1, -1, -1, -1, -1},  // " 10:30" is taken for the month
      {"x/y/z 10:30", 0, -1, -1, -1, 10, 30},
  };
  for (const ParseCase& c : cases) {
    // These start unset, so the comparisons need the parser to write all five, even for an empty
    // text.
    int month, day, year, hour, minute;
    EXPECT_EQ(ParseDateAndTime(c.text, &month, &day, &year, &hour, &minute), c.result) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(hour, c.hour) << c.text;
    EXPECT_EQ(minute, c.minute) << c.text;
  }
}

class DateConversion : public DateTest {};

TEST_F(DateConversion, ClockWindowAndCarries) {
  SetZone("UTC");
  EXPECT_EQ(NumberSeconds(1, 1, 1970), 1);
  // 3:14:00 is second 2147483640 and the conversion adds one; a minute later would exceed
  // 2147483647.
  EXPECT_EQ(NumberSecondsWithTime(19, 1, 2038, 3, 14), 2147483641);
  EXPECT_EQ(NumberSecondsWithTime(19, 1, 2038, 3, 15), -1);
  EXPECT_EQ(NumberSeconds(1, 1, 1960), -1);
  EXPECT_EQ(NumberSeconds(1, 1, 2050), -1);
  EXPECT_EQ(NumberSeconds(0, 3, 2000), NumberSeconds(29, 2, 2000));
  EXPECT_EQ(NumberSeconds(32, 1, 2000), NumberSeconds(1, 2, 2000));
  EXPECT_EQ(NumberSeconds(1, 13, 1999), NumberSeconds(1, 1, 2000));
  EXPECT_EQ(NumberSeconds(1, 0, 2000), NumberSeconds(1, 12, 1999));
  EXPECT_EQ(NumberSeconds(1, -12, 2000), NumberSeconds(1, 12, 1998));
  // Minute -1 counts as missing, hence 0, and does not borrow from the hour: 25:00 on January 5 is
  // 1:00 on January 6.
  EXPECT_EQ(NumberSecondsWithTime(5, 1, 2000, 25, -1), NumberSecondsWithTime(6, 1, 2000, 1, 0));
  // In a zone east of Greenwich the first second of 1970 local time lies before the clock.
  SetZone("Europe/Berlin");
  EXPECT_EQ(NumberSeconds(1, 1, 1970), -1);
  EXPECT_EQ(NumberSeconds(2, 1, 1970), 86400 - 3600 + 1);
}

TEST_F(DateConversion, DayNumbersCarryLikeTheClock) {
  EXPECT_EQ(DayNumber(1, 1, 1970), 0);
  EXPECT_EQ(DayNumber(1, 3, 2000) - DayNumber(28, 2, 2000), 2);
  EXPECT_EQ(DayNumber(0, 3, 2000), DayNumber(29, 2, 2000));
  EXPECT_EQ(DayNumber(1, 13, 1999), DayNumber(1, 1, 2000));
  EXPECT_EQ(DayNumber(1, -1, 2000), DayNumber(1, 11, 1999));
  EXPECT_EQ(DayNumber(19, 1, 2038), 24855);
}

TEST_F(DateConversion, IsDate) {
  EXPECT_EQ(Run(CheckDate, "12/31/1999 23:59"), "TRUE");
  EXPECT_EQ(Run(CheckDate, "1/5/1960"), "TRUE");  // a valid text even outside the clock
  EXPECT_EQ(Run(CheckDate, "2/30/2000"), "FALSE");
  EXPECT_EQ(Run(CheckDate, ""), "FALSE");
  Data* table = TwoCellTable();
  Data* result = CheckDate(table);
  EXPECT_EQ(result->first(), "FALSE");
  DataFree(result);
  DataFree(table);
}

}  // namespace
