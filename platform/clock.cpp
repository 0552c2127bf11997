/*
 * Gives the system's wall clock in whole seconds as 64 bits.
 */
#include "platform/clock.h"

#include <ctime>

std::int64_t RealServerClock() { return static_cast<std::int64_t>(std::time(nullptr)); }
