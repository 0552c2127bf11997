/*
 * Checks that the fixed-size text slots hold their defaults.
 */
#include "engine/program_slots.h"

#include <gtest/gtest.h>

TEST(ProgramSlots, UnpatchedFieldsHoldTheirDefaults) {
  std::string cgi = CgiDirectorySlot();
  ASSERT_EQ(cgi.size(), kCgiSlotSize);
  EXPECT_EQ(cgi.substr(0, kCgiSlotMarkerSize + 16), "!!!??:/website/cgi-shl");
  // The default path is 16 characters long; '#' fills the slot after it.
  EXPECT_EQ(cgi.find_first_not_of('#', kCgiSlotMarkerSize + 16), std::string::npos);
  std::string isp = IspMessageSlot();
  ASSERT_EQ(isp.size(), kIspSlotSize);
  EXPECT_EQ(isp.substr(0, 11), "#ISPMESSAGE");
}
