#include "library/clock_offset.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "core/data.h"
#include "core/mystring.h"
#include "core/number_model.h"
#include "core/variables.h"
#include "files/files_part.h"
#include "files/path_resolver.h"
#include "library/clock_context.h"
#include "library/delimited_files.h"

namespace {

constexpr std::int64_t kClockMax = std::numeric_limits<std::int32_t>::max();

// /system/conf/time.conf as a comma table, read past the sandbox test (an engine file): it is
// resolved as outside any sandbox, so the clock needs no request's files part.
Data* ReadTimeConf(const ClockContext& cx) {
  Files unsandboxed;
  Data* name = DataCreateString(constructfilename(cx.settings, unsandboxed, "/system/conf/time.conf", kKudRead));
  Data* table = GetFile(cx.vars, cx.errors, name, ",");
  DataFree(name);
  return table;
}

// The offset in hours: the first cell of SYSTEM.TIMENAME, read from time.conf into that
// variable while it holds "ERROR"; a first cell that is no number counts as 0.
double OffsetHours(const ClockContext& cx) {
  Data* setting = GetData(cx.vars, "SYSTEM.TIMENAME");
  if (EqualsIgnoreCase(setting->first(), "ERROR")) {
    DataFreeIfNecessary(setting);
    Data* table = ReadTimeConf(cx);
    EnginePutData(cx.vars, "SYSTEM.TIMENAME", table);
    DataFreeIfNecessary(table);
    setting = GetData(cx.vars, "SYSTEM.TIMENAME");
  }
  double hours = 0;
  std::string first = setting->first();
  DataFreeIfNecessary(setting);
  if (!IsLegalNumber(first) || ParseNumberWithErrorCheck(&hours, first) == kParseTooBig) return 0;
  return hours;
}

// The offset for a clock that reads `now`; one that would move it outside its 32-bit range
// counts as 0.
long OffsetSecondsAt(const ClockContext& cx, std::int64_t now) {
  double hours = OffsetHours(cx);
  double seconds = std::trunc(hours * 3600);
  if (!(std::fabs(seconds) <= static_cast<double>(kClockMax)) || now + static_cast<std::int64_t>(seconds) < 0 ||
      now + static_cast<std::int64_t>(seconds) > kClockMax) {
    cx.clock.globaltimeoffset = 0;
    return 0;
  }
  cx.clock.globaltimeoffset = static_cast<int>(std::trunc(hours));
  return static_cast<long>(seconds);
}

}  // namespace

long mytime(const ClockContext& cx) {
  std::int64_t now = cx.settings.server_clock();
  if (cx.clock.use_no_time_offset) return static_cast<long>(now);
  return static_cast<long>(now + OffsetSecondsAt(cx, now));
}
