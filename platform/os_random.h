// Unpredictable numbers from the operating system's random source, for credentials such as the
// session key.
#pragma once

#include <cstdint>

// A number drawn uniformly from 0 to bound - 1 (bound > 0).
std::uint32_t OsRandomBelow(std::uint32_t bound);
