// The engine's clock: the server time plus the installation's hour offset (time.conf).
#pragma once

#include "platform/clock.h"

struct ClockContext;

// The request clock's state.
struct ClockState {
  int globaltimeoffset = 0;    // whole hours of the offset last taken (for the mail header's time-zone text)
  int use_no_time_offset = 0;  // while set, mytime() is the plain server clock (session time stamps)
};

// Seconds since 1970 plus the offset (without it while use_no_time_offset is set). The offset is
// time.conf's hours x 3600, cut to whole seconds, and sets globaltimeoffset; one that would move
// the clock outside its 32-bit range counts as 0. The settings name time.conf and give the server
// clock; a failed read of time.conf leaves its message in the errors.
long mytime(const ClockContext& cx);
