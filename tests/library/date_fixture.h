// A fixed clock and time zone for the date tests, and a caller that takes texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "core/data.h"
#include "core/variables.h"
#include "language/run.h"
#include "library/clock_context.h"
#include "library/clock_offset.h"
#include "library/date_formats.h"

class DateTest : public ::testing::Test {
 protected:
  // Zone for the test; one with daylight saving time unless the test says otherwise.
  explicit DateTest(const char* zone = "America/New_York") : zone_(zone) {}

  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    if (old) old_tz_ = old;
    SetZone(zone_);
    PushVariableTable(CurrentRun().vars);  // the global scope
    SetOffsetHours("0");
    SetLocalClock(1999, 12, 31, 23, 5, 9);
  }
  void TearDown() override {
    CurrentRun().settings.server_clock = RealServerClock;
    FreeAllVariableTables(CurrentRun().vars);
    if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  static void SetOffsetHours(const char* hours) { Store("SYSTEM.TIMENAME", DataCreateString(hours)); }
  static void Store(const char* name, Data* value) {
    EnginePutData(CurrentRun().vars, name, value);
    DataFreeIfNecessary(value);
  }

  // Fixes the server clock at a local wall-clock time of the test's zone.
  static void SetLocalClock(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    fixed_now_ = static_cast<std::int64_t>(std::mktime(&t));
    CurrentRun().settings.server_clock = [] { return fixed_now_; };
  }

  // Runs a built-in on one-cell texts and gives its first cell; one that reads the clock runs on
  // the test's clock.
  template <typename... Params, typename... Texts>
  static std::string Run(Data* (*operation)(const Params*...), Texts... texts) {
    return RunOn([&](Data** args) { return Apply(operation, args, std::index_sequence_for<Texts...>{}); }, texts...);
  }
  // A built-in that reads the run's variables too (the clock offset) gets the test's run.
  template <typename... Params, typename... Texts>
  static std::string Run(Data* (*operation)(Variables&, const Params*...), Texts... texts) {
    return RunOn(
        [&](Data** args) {
          return Apply([&](const Params*... a) { return operation(CurrentRun().vars, a...); }, args,
                       std::index_sequence_for<Texts...>{});
        },
        texts...);
  }
  template <typename... Params, typename... Texts>
  std::string Run(Data* (*operation)(const ClockContext&, const Params*...), Texts... texts) {
    return RunOn(
        [&](Data** args) {
          return Apply([&](const Params*... a) { return operation(cx(), a...); }, args,
                       std::index_sequence_for<Texts...>{});
        },
        texts...);
  }
  std::string Run(Data* (*operation)(const ClockContext&)) { return FirstCell(operation(cx())); }
  // TIME, NOW and TODAY, leaving TAGRESULTS alone unless asked.
  std::string Run(Data* (*operation)(const ClockContext&, TagResults), TagResults tagresults = TagResults::kNone) {
    return FirstCell(operation(cx(), tagresults));
  }

  // The test's run with the test's clock.
  ClockContext cx() { return {CurrentRun().vars, CurrentRun().settings, CurrentRun().errors, clock_}; }

  static inline std::int64_t fixed_now_ = 0;
  ClockState clock_;  // the request clock the built-ins read

 private:
  template <typename F, std::size_t... I>
  static Data* Apply(F operation, Data** args, std::index_sequence<I...>) {
    return operation(args[I]...);
  }
  template <typename Call, typename... Texts>
  static std::string RunOn(Call call, Texts... texts) {
    static_assert(sizeof...(Texts) > 0);
    Data* args[] = {DataCreateString(texts)...};
    std::string text = FirstCell(call(args));
    for (Data* a : args) DataFree(a);
    return text;
  }
  static std::string FirstCell(Data* result) {
    std::string text = result->first();
    DataFree(result);
    return text;
  }

  const char* zone_;
  bool had_tz_ = false;
  std::string old_tz_;
};

// A table of two cells, for the table refusals.
inline Data* TwoCellTable() {
  Data* table = DataCreateString("1/5/2000");
  DataPutIndex(table, 1, 0, "1/6/2000");
  return table;
}
