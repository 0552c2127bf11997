// The server clock, replaceable by tests.
#pragma once

#include <cstdint>

// The server clock itself. Tests replace it to fix the time; nullptr restores the real one.
using ServerClockFunction = std::int64_t (*)();
void SetServerClock(ServerClockFunction clock);
std::int64_t ServerTime();
