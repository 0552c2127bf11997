// The engine's clock: the server time plus the installation's hour offset (time.conf).
#pragma once

#include "platform/clock.h"

struct Variables;

// Whole hours of the offset last taken (for the mail header's time-zone text).
extern int globaltimeoffset;
// While set, mytime() is the plain server clock (session time stamps).
extern int use_no_time_offset;

// The offset in seconds (hours x 3600, cut to whole seconds); sets globaltimeoffset.
// An offset that would move the clock outside its 32-bit range counts as 0.
long returnoffsetseconds(Variables& vars);
// Seconds since 1970 plus the offset (without it while use_no_time_offset is set).
long mytime(Variables& vars);
