// The run's pseudo-random source: whole numbers 0 to 32,767, seeded once per run with the time
// in seconds. RANDOM and mail boundaries draw from it; the 15-bit range is part of their
// reduction rules. Link codes and session keys come from the operating system (os_random.h).
#pragma once

#include <cstdint>

constexpr int kRandom15Max = 32767;

// A linear congruential generator whose bits 16 to 30 are the value.
struct RandomState {
  uint32_t state = 0;
  bool seeded = false;
};

// Seeds the generator; the request entry calls it once. A draw before any seeding seeds with
// the current time in seconds.
void SeedRandom15(RandomState& random, uint32_t seed);
// The next value, 0 to 32,767.
int Random15(RandomState& random);
