// The plain-clock pieces the session file needs: the NOW time stamp and its reading back.
#pragma once

#include <cstdint>
#include <string_view>

// use_no_time_offset and the clock.
#include "platform/clock.h"
// NOW: a new one-cell text of the current date and time, "%m/%d/%Y %H:%M".
#include "library/date_formats.h"

// The clock value, in 64-bit seconds, of a "month/day/year hour:minute" text read as local time
// one second past that minute; false when the text is no such date and time.
bool DateTimeTextToSeconds(std::string_view text, std::int64_t* seconds);
