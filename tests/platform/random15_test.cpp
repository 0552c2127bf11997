/*
 * Draws from a seeded generator stay in range, reach the upper half and repeat in order after
 * reseeding.
 */
#include "platform/random15.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Random15, FifteenBitsAndRepeatableFromItsSeed) {
  RandomState random;
  SeedRandom15(random, 7);
  std::vector<int> first;
  bool above_half = false;
  for (int i = 0; i < 5000; ++i) {
    int v = Random15(random);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandom15Max);
    // Fourteen bits would end at 16383 and leave this false.
    above_half = above_half || v > 16384;
    if (i < 10) first.push_back(v);
  }
  EXPECT_TRUE(above_half);
  SeedRandom15(random, 7);
  for (int v : first) EXPECT_EQ(Random15(random), v);
}
