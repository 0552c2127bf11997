#include "platform/random15.h"

#include <ctime>

namespace {

// A linear congruential generator whose bits 16 to 30 are the value.
uint32_t state = 0;
bool seeded = false;

}  // namespace

void SeedRandom15(uint32_t seed) {
  state = seed;
  seeded = true;
}

int Random15() {
  if (!seeded) SeedRandom15(static_cast<uint32_t>(std::time(nullptr)));
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7fffu);
}
