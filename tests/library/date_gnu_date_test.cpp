// Cross-checks of the date built-ins against GNU date where the two agree on what they compute.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/mystring.h"
#include "library/date_differences.h"
#include "library/date_formats.h"
#include "library/date_model.h"
#include "library/date_offsets.h"
#include "tests/library/date_fixture.h"

namespace {

// GNU date's output for each input line, read with date -f in the given zone.
std::vector<std::string> GnuDate(const char* zone, const std::vector<std::string>& inputs, const char* format) {
  // The process id keeps test processes that run side by side from overwriting each other's input.
  std::string path = testing::TempDir() + Fmt("gnu_date_input.%d.txt", static_cast<int>(getpid()));
  {
    // The inner block closes the stream, which flushes the lines to disk before the command reads
    // them.
    std::ofstream file(path);
    for (const std::string& line : inputs) file << line << "\n";
  }
  // Sending error messages into the pipe makes a refused input show up as a line that fails the
  // comparison, with its reason in the test output. The single quotes keep a format with spaces as
  // one argument, so the format must contain no single quote.
  std::string command = Fmt("TZ=%s date -f %s '+%s' 2>&1", zone, path.c_str(), format);
  std::vector<std::string> lines;
  // If the pipe cannot be opened, the result stays empty and the callers' size assertions stop the
  // test before any indexing.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // A line longer than 255 characters would arrive in pieces and break the match of one output
    // line per input.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    pclose(pipe);
  }
  std::remove(path.c_str());
  return lines;
}

std::string Iso(int year, int month, int day) { return Fmt("%04d-%02d-%02d", year, month, day); }
std::string Ours(int year, int month, int day) { return Fmt("%d/%d/%d", month, day, year); }

struct CalendarDay {
  int year, month, day;
};

// Every day of 1999 to 2001 and the first and last days of every year the clock holds.
std::vector<CalendarDay> SampleDays() {
  std::vector<CalendarDay> days;
  for (int y = 1999; y <= 2001; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(m, y); ++d) days.push_back({y, m, d});
  // Whole years only: the clock starts during 1970 in UTC and ends in January 2038. The first and
  // last days of 1999 to 2001 appear twice, which does no harm because results are matched by
  // index.
  for (int y = 1971; y <= 2037; ++y) {
    days.push_back({y, 1, 1});
    days.push_back({y, 12, 31});
  }
  return days;
}

class GnuDateCrossCheck : public DateTest {};

TEST_F(GnuDateCrossCheck, WeekdaysYearDaysAndWeekNumbers) {
  std::vector<CalendarDay> days = SampleDays();
  std::vector<std::string> inputs;
  for (const CalendarDay& d : days) inputs.push_back(Iso(d.year, d.month, d.day));
  // The order of these fields must match the sscanf call below. The dashes drop the padding from
  // the day and the day of the year.
  std::vector<std::string> gnu = GnuDate("America/New_York", inputs, "%A %B %-d %-j %U %W %w");
  ASSERT_EQ(gnu.size(), days.size());
  for (std::size_t i = 0; i < days.size(); ++i) {
    const CalendarDay& d = days[i];
    std::string date = Ours(d.year, d.month, d.day);
    // Fifteen characters plus the terminator fit here, which is why the scan limits both words to
    // 15.
    char weekday[16], month[16];
    int day, yday, sundayweek, mondayweek, wday;
    ASSERT_EQ(std::sscanf(gnu[i].c_str(), "%15s %15s %d %d %d %d %d", weekday, month, &day, &yday, &sundayweek,
                          &mondayweek, &wday),
              7)
        << gnu[i];
    EXPECT_EQ(Run(DayOfWk, date.c_str(), "LONG"), weekday) << date;
    EXPECT_EQ(Run(Month, date.c_str(), "LONG"), month) << date;
    EXPECT_EQ(Run(Day, date.c_str(), "SHORT"), std::to_string(day)) << date;
    EXPECT_EQ(Run(DayOfYr, date.c_str(), ""), std::to_string(yday)) << date;
    EXPECT_EQ(Run(IsWkEnd, date.c_str()), wday == 0 || wday == 6 ? "TRUE" : "FALSE") << date;
    // GNU date counts the days before the first Sunday (Monday) as week 0; here the week
    // that holds 1 January is week 1, so the numbers agree only when the year begins the week.
    int jan1 = (wday - (yday - 1) % 7 + 7) % 7;
    // jan1 is the weekday of 1 January, with Sunday as 0. For Tuesday 1/5/1999, wday is 2 and yday
    // is 5, so (2 - 4 + 7) % 7 gives 5, a Friday. GNU date counts Sunday week 1 there, and adding
    // one gives 02. The added 7 keeps the remainder from going negative.
    EXPECT_EQ(Run(WeekOfYr, date.c_str(), "SHORT"), Fmt("%02d", sundayweek + (jan1 == 0 ? 0 : 1))) << date;
    EXPECT_EQ(Run(WeekOfYr, date.c_str(), "LONG"), Fmt("%02d", mondayweek + (jan1 == 1 ? 0 : 1))) << date;
  }
}

TEST_F(GnuDateCrossCheck, DayOffsetsAcrossMonthsYearsLeapDaysAndDaylightSaving) {
  struct Case {
    CalendarDay from;
    int n;
  };
  std::vector<Case> cases;
  // The amounts straddle the lengths of months and years, and 9000 days, over 24 years, carries
  // the late starts past the clock's end. With 14 starts this makes 210 cases.
  const int amounts[] = {1, -1, 2, 28, -29, 30, 31, 59, 60, 365, 366, -366, 1000, -1000, 9000};
  const CalendarDay starts[] = {{2000, 1, 31},  {2000, 2, 28}, {2000, 2, 29},  {2000, 3, 1}, {1999, 12, 31},
                                {2001, 2, 28},  {1996, 2, 29}, {2000, 4, 1},   {2000, 4, 2}, {2000, 10, 28},
                                {2000, 10, 29}, {1970, 1, 2},  {2037, 12, 31}, {2004, 3, 14}};
  for (const CalendarDay& s : starts)
    for (int n : amounts) cases.push_back({s, n});
  std::vector<std::string> inputs;
  // Noon stays clear of the night hours in which the clocks change. A negative amount is written
  // as "29 days ago", because GNU date can take a signed number after a time as a zone offset.
  for (const Case& c : cases)
    inputs.push_back(Iso(c.from.year, c.from.month, c.from.day) +
                     Fmt(" 12:00 %d days%s", c.n < 0 ? -c.n : c.n, c.n < 0 ? " ago" : ""));
  std::vector<std::string> gnu = GnuDate("America/New_York", inputs, "%m/%d/%Y %H:%M %s");
  ASSERT_EQ(gnu.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string date = Ours(c.from.year, c.from.month, c.from.day);
    // The output has fixed widths: ten characters of date, a space, five of time, a space, then
    // the seconds from index 17.
    std::string expected = gnu[i].substr(0, 10);
    long long seconds = std::stoll(gnu[i].substr(17));
    // The seconds belong to noon, and 43200 is twelve hours, so a smaller value means that the
    // day's midnight lies before second 0. 2147483647 is the clock's last second.
    if (seconds > 2147483647LL || seconds < 43200) expected = "ERROR";
    EXPECT_EQ(Run(OffDay2, date.c_str(), std::to_string(c.n).c_str()), expected) << date << " " << c.n;
    EXPECT_EQ(Run(OffDay2, (date + " 12:00").c_str(), std::to_string(c.n).c_str()),
              expected == "ERROR" ? expected : gnu[i].substr(0, 16))
        << date << " " << c.n;
  }
}

TEST_F(GnuDateCrossCheck, SpansInHoursMinutesAndDays) {
  struct Span {
    const char* ours1;
    const char* ours2;
    const char* iso1;
    const char* iso2;
  } const spans[] = {
      {"4/1/2000 12:00", "4/3/2000 12:00", "2000-04-01 12:00", "2000-04-03 12:00"},
      {"4/2/2000 01:00", "4/2/2000 04:00", "2000-04-02 01:00", "2000-04-02 04:00"},
      {"10/29/2000 00:30", "10/29/2000 03:30", "2000-10-29 00:30", "2000-10-29 03:30"},
      {"10/28/2000", "11/5/2000", "2000-10-28", "2000-11-05"},
      {"3/1/2000", "2/28/2000", "2000-03-01", "2000-02-28"},
      {"1/1/1999 23:59", "12/31/2001 00:01", "1999-01-01 23:59", "2001-12-31 00:01"},
      {"3/10/2007", "11/4/2007 12:00", "2007-03-10", "2007-11-04 12:00"},
      {"12/31/2037 23:00", "1/1/1971 01:00", "2037-12-31 23:00", "1971-01-01 01:00"},
  };
  std::vector<std::string> inputs;
  for (const Span& s : spans) {
    inputs.push_back(s.iso1);
    inputs.push_back(s.iso2);
  }
  // The same texts are read in two zones. New York gives the real elapsed seconds, while in UTC
  // each day has 86400 seconds, so dividing yields a day number that daylight saving cannot
  // disturb. 4/1/2000 12:00 to 4/3/2000 12:00 is thus 47 hours but 2 days.
  std::vector<std::string> local = GnuDate("America/New_York", inputs, "%s");
  std::vector<std::string> civil = GnuDate("UTC", inputs, "%s");  // the wall-clock dates as days
  ASSERT_EQ(local.size(), inputs.size());
  ASSERT_EQ(civil.size(), inputs.size());
  for (std::size_t i = 0; i < std::size(spans); ++i) {
    const Span& s = spans[i];
    // Each span added two inputs, so its start sits at 2 * i and its end right after it.
    long long seconds = std::stoll(local[2 * i + 1]) - std::stoll(local[2 * i]);
    long long day1 = std::stoll(civil[2 * i]) / 86400, day2 = std::stoll(civil[2 * i + 1]) / 86400;
    EXPECT_EQ(Run(TimeBet, s.ours1, s.ours2, "HR"), std::to_string(seconds / 3600)) << s.ours1 << " " << s.ours2;
    EXPECT_EQ(Run(TimeBet, s.ours1, s.ours2, "MN"), std::to_string(seconds / 60)) << s.ours1 << " " << s.ours2;
    EXPECT_EQ(Run(TimeBet, s.ours1, s.ours2, "DY"), std::to_string(day2 - day1)) << s.ours1 << " " << s.ours2;
  }
}

TEST_F(GnuDateCrossCheck, HourOffsetsWhereNoDaylightSavingIntervenes) {
  // Without clock changes an hour offset is plain addition on both sides, even for 30000 hours,
  // which is 1250 days.
  SetZone("UTC");
  const char* starts[] = {"1999-12-31 23:30", "2000-02-28 22:00", "2000-03-01 00:15", "2001-02-28 23:59"};
  const int amounts[] = {1, -1, 24, 25, -25, 30000, -30000};
  std::vector<std::string> inputs, ours;
  std::vector<int> ns;
  for (const char* s : starts)
    for (int n : amounts) {
      inputs.push_back(Fmt("%s UTC %d hours%s", s, n < 0 ? -n : n, n < 0 ? " ago" : ""));
      int y, m, d, h, mi;
      // The ISO text is taken apart and rewritten month first, so "2000-03-01 00:15" becomes
      // "3/1/2000 0:15". The three lists grow together, and one index names the same case in each.
      std::sscanf(s, "%d-%d-%d %d:%d", &y, &m, &d, &h, &mi);
      ours.push_back(Fmt("%d/%d/%d %d:%02d", m, d, y, h, mi));
      ns.push_back(n);
    }
  std::vector<std::string> gnu = GnuDate("UTC", inputs, "%m/%d/%Y %H:%M");
  ASSERT_EQ(gnu.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(Run(OffHour2, ours[i].c_str(), std::to_string(ns[i]).c_str()), gnu[i]) << inputs[i];
}

}  // namespace
