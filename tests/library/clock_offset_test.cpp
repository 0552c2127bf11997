/*
 * Checks how mytime shifts the server's time by an offset in hours. The tests put a value into
 * SYSTEM.TIMENAME, call mytime and compare the result with a fixed server time, so that the
 * difference is the offset in seconds. The whole hours are also left in globaltimeoffset. When the
 * setting holds ERROR, the offset is read from a time.conf in a temporary tree, which needs the
 * configured paths to point there first.
 */
#include "library/clock_offset.h"
#include "language/run.h"

#include <gtest/gtest.h>

#include "settings/config.h"
#include "tests/library/date_fixture.h"
#include "tests/support/temp_tree.h"

namespace {

// The offset the clock adds to the fixed server time.
class Clock : public DateTest {
 protected:
  long Offset() { return mytime(cx()) - fixed_now_; }
};

// Fractions count in the seconds but are cut towards zero in the whole hours: -5.5 gives -19800
// and -5. At 0.0001 hours the offset is 0.36 seconds, which becomes 0.
TEST_F(Clock, OffsetHoursFromTheSetting) {
  struct {
    const char* hours;
    long seconds;
    int wholehours;
  } const cases[] = {
      {"-5", -18000, -5},       {"5.5", 19800, 5}, {"-5.5", -19800, -5}, {" 2 ", 7200, 2},
      {"0.0001", 0, 0},         {"abc", 0, 0},     {"", 0, 0},           {"+3", 0, 0},
      {"1000000", 0, 0},  // would move the clock past its 32-bit end
      {"20000000000000", 0, 0},
  };
  for (const auto& c : cases) {
    SetOffsetHours(c.hours);
    // A value no case expects, so the check below fails if mytime leaves the field alone, even
    // where the result is 0.
    clock_.globaltimeoffset = 99;
    EXPECT_EQ(mytime(cx()), fixed_now_ + c.seconds) << c.hours;
    EXPECT_EQ(clock_.globaltimeoffset, c.wholehours) << c.hours;
  }
}

// From 3600, two hours back would be -3600, so the offset is dropped and the time stays 3600. One
// hour back lands exactly on 0, which is still accepted.
TEST_F(Clock, OffsetThatWouldMoveTheClockBefore1970CountsAsZero) {
  CurrentRun().settings.server_clock = [] { return std::int64_t{3600}; };
  SetOffsetHours("-2");
  EXPECT_EQ(mytime(cx()), 3600);
  SetOffsetHours("-1");
  EXPECT_EQ(mytime(cx()), 0);
}

// The flag only bypasses the setting: once it is cleared, the same -5 applies again without being
// stored anew.
TEST_F(Clock, PlainServerClockWhileSwitchedOff) {
  SetOffsetHours("-5");
  clock_.use_no_time_offset = 1;
  EXPECT_EQ(mytime(cx()), fixed_now_);
  clock_.use_no_time_offset = 0;
  EXPECT_EQ(mytime(cx()), fixed_now_ - 18000);
}

TEST_F(Clock, FirstCellOfATableCounts) {
  Data* table = DataCreateString("3");
  DataPutIndex(table, 1, 0, "7");
  DataPutIndex(table, 0, 1, "9");
  Store("SYSTEM.TIMENAME", table);
  EXPECT_EQ(Offset(), 3 * 3600);
}

// Without a setting the offset comes from /system/conf/time.conf in the private tree, which
// is then kept in SYSTEM.TIMENAME for the rest of the request.
class ClockFromTimeConf : public Clock {
 protected:
  void SetUp() override {
    // The base SetUp runs first, and the configuration is saved before it is changed; TearDown
    // undoes this in reverse order.
    Clock::SetUp();
    saved_ = CurrentRun().settings.config;
    CurrentRun().settings.config.pathhtml = tree_.Path("private");
    CurrentRun().settings.config.physicalpathpublic = tree_.Path("public");
    CurrentRun().settings.config.UseRelativePath = "Y";
    tree_.MakeDir("private/system/conf");
    tree_.MakeDir("public");
    SetOffsetHours("ERROR");
  }
  void TearDown() override {
    CurrentRun().settings.config = saved_;
    Clock::TearDown();
  }
  TempTree tree_;
  EngineConfig saved_;
};

TEST_F(ClockFromTimeConf, ReadOnceAndKept) {
  tree_.Write("private/system/conf/time.conf", "-5,ignored\n2\n");
  EXPECT_EQ(Offset(), -18000);
  EXPECT_EQ(GetData(CurrentRun().vars, "SYSTEM.TIMENAME")->rows, 2);
  // The new file has no effect, because SYSTEM.TIMENAME now holds the two rows read before.
  tree_.Write("private/system/conf/time.conf", "7\n");
  EXPECT_EQ(mytime(cx()), fixed_now_ - 18000);
  EXPECT_EQ(clock_.globaltimeoffset, -5);
}

TEST_F(ClockFromTimeConf, MissingFileOrNoNumberCountsAsZero) {
  EXPECT_EQ(Offset(), 0);
  EXPECT_EQ(mytime(cx()), fixed_now_);
  tree_.Write("private/system/conf/time.conf", "EST\n");
  EXPECT_EQ(Offset(), 0);
  tree_.Write("private/system/conf/time.conf", "1.5\n");
  EXPECT_EQ(Offset(),
            0);  // kept from the read before
  // Storing the error text again, in any case, makes the next call read the file: 1.5 hours are
  // 5400 seconds.
  SetOffsetHours("error");
  EXPECT_EQ(Offset(), 5400);
}

}  // namespace
