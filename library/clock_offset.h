// The engine's clock: the server time plus the installation's hour offset (time.conf).
#pragma once

#include "platform/clock.h"

struct Settings;

// The run's settings, for the resolver to find time.conf and for the clock; the engine sets it at
// start-up.
extern const Settings& (*clock_offset_settings)();

// The request clock's state.
struct ClockState {
  int globaltimeoffset = 0;    // whole hours of the offset last taken (for the mail header's time-zone text)
  int use_no_time_offset = 0;  // while set, mytime() is the plain server clock (session time stamps)
};

// The offset in seconds (hours x 3600, cut to whole seconds); sets globaltimeoffset.
// An offset that would move the clock outside its 32-bit range counts as 0.
long returnoffsetseconds(ClockState& clock);
// Seconds since 1970 plus the offset (without it while use_no_time_offset is set).
long mytime(ClockState& clock);
