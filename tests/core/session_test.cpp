#include "core/session.h"

#include <gtest/gtest.h>

// A session homed on this member sits in the bucket under the cache root; a guest session in its
// home member's folder above the bucket.
TEST(SessionDirectory, GuestSessionsLiveUnderTheirHomeMember) {
  struct Case {
    const char* home;
    const char* want;
  } cases[] = {
      {"self", "/c/07"},
      {"", "/c/07"},
      {"other", "/c/other/07"},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionDirectory("/c", c.home, "self", "07"), c.want) << c.home;
  EXPECT_EQ(SessionFileName(SessionDirectory("/c", "other", "self", "07"), "12", ".v"), "/c/other/07/12.v");
}
