/*
 * Checks how a directory is read out of a fixed field of 100 characters, where the first '#' ends
 * the path and a second must follow for the field to count as complete.
 */
#include "engine/cgi_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Filling up with '#' gives any short text its closing hashes.
std::string Field(const std::string& text) {
  std::string field = "!!!??:" + text;
  field.resize(100, '#');
  return field;
}

TEST(CgiDirectory, TheDirectoryEndsAtTheFirstHash) {
  EXPECT_EQ(CgiDirectoryFromField(Field("/srv/cgi-bin##")), "/srv/cgi-bin");
  EXPECT_EQ(CgiDirectoryFromField(Field("/website/cgi-shl")), "/website/cgi-shl");
  EXPECT_TRUE(CgiFieldComplete(Field("/srv/cgi-bin##")));
  EXPECT_TRUE(CgiFieldComplete(Field("/website/cgi-shl")));
}

TEST(CgiDirectory, WithoutTheSecondHashTheFieldIsIncomplete) {
  std::string single = "!!!??:/srv/cgi-bin#";
  single.resize(100, ' ');
  EXPECT_FALSE(CgiFieldComplete(single));
  std::string none = "!!!??:";
  none.resize(100, 'x');
  EXPECT_FALSE(CgiFieldComplete(none));
}

}  // namespace
