// Reading back the save time of a session file.
#pragma once

#include <cstdint>
#include <string_view>

// The clock value, in 64-bit seconds, of a "month/day/year hour:minute" text read as local time
// at the end of that minute (the next minute's first second); false when the text is no such
// date and time.
bool DateTimeTextToSeconds(std::string_view text, std::int64_t* seconds);
// The same, with local time `utc_offset` seconds east of UTC, as DateTimeTextToSeconds reads it
// where that offset holds, without its time-zone work (for many texts read against one clock).
bool DateTimeTextToSecondsWithOffset(std::string_view text, long utc_offset, std::int64_t* seconds);
// The offset of local time from UTC at a clock value, in seconds east.
long UtcOffsetAt(std::int64_t seconds);
