// The server clock.
#pragma once

#include <cstdint>

// A clock the run reads the time by: the server's own, or one a test fixes.
using ServerClockFunction = std::int64_t (*)();
// Seconds since 1970 by the system's clock.
std::int64_t RealServerClock();
