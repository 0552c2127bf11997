#include "platform/clock.h"

#include <ctime>

namespace {

std::int64_t RealServerClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

ServerClockFunction server_clock = RealServerClock;

}  // namespace

void SetServerClock(ServerClockFunction clock) { server_clock = clock ? clock : RealServerClock; }

std::int64_t ServerTime() { return server_clock(); }
