/*
 * Steps a 32-bit state and returns bits from its upper half.
 */
#include "platform/random15.h"

#include <ctime>

void SeedRandom15(RandomState& random, uint32_t seed) {
  random.state = seed;
  random.seeded = true;
}

int Random15(RandomState& random) {
  if (!random.seeded) SeedRandom15(random, static_cast<uint32_t>(std::time(nullptr)));
  // Unsigned arithmetic wraps at 2^32; state 1 becomes 2745024, which yields 41.
  random.state = random.state * 214013u + 2531011u;
  return static_cast<int>((random.state >> 16) & 0x7fffu);
}
