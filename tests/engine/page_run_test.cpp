/*
 * Checks how a history link record is split at its 0x04 bytes and how a page's own tag delimiters
 * are turned into << and >>.
 */
#include "engine/page_run.h"

#include <gtest/gtest.h>

#include "engine/history.h"
#include "tests/support/expect_fatal.h"

namespace {

TEST(PageRun, LinkRecordFields) {
  // The literals are split because a hex escape takes in every hex digit after it: "\x0457" would
  // be one escape, not 0x04 and "57".
  LinkFields f = DecodeLinkRecord(
      "1234\x04/a.html\x04"
      "COLOR\x04red\x04ov\x04"
      "57\x04"
      "2\x04x|y");
  EXPECT_EQ(f.code, "1234");
  EXPECT_EQ(f.filename, "/a.html");
  EXPECT_EQ(f.argname, "COLOR");
  EXPECT_EQ(f.argvalue, "red");
  EXPECT_EQ(f.overlay, "ov");
  EXPECT_EQ(f.overlayoffset, 57);
  EXPECT_EQ(f.branchtype, 2);
  // The last field needs no closing 0x04.
  EXPECT_EQ(f.formvariables, "x|y");
}

// A field counts only once its 0x04 follows: "1234" holds a code, yet the code is what the message
// names.
TEST(PageRun, DamagedLinkRecordsNameTheFirstFieldWithoutEnd) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"1234", "No Code String in History File Line"},
      {"1\x04/a.html", "No Filename String in History File Line"},
      {"1\x04/a.html\x04n", "No Argument Name String in History File Line"},
      {"1\x04/a.html\x04n\x04v", "No Argument Value String in History File Line"},
      {"1\x04/a.html\x04n\x04v\x04o", "No Overlay Name String in History File Line"},
      {"1\x04/a.html\x04n\x04v\x04o\x04"
       "0",
       "No Overlay Offset String in History File Line"},
      {"1\x04/a.html\x04n\x04v\x04o\x04"
       "0\x04"
       "1",
       "No Branch Type String in History File Line"},
  };
  for (const Case& c : cases) EXPECT_FATAL(DecodeLinkRecord(c.line), c.message);
}

TEST(PageRun, DelimitersBecomeTheEnginesOwn) {
  std::string text = "a[[x]]b[[[y]]]";
  ReplaceDelimiters(text, "[[", "]]");
  // Matching runs from the left, so of three brackets the first two are replaced and the third
  // stays.
  EXPECT_EQ(text, "a<<x>>b<<[y>>]");
  // An empty delimiter is ignored: replacing an empty text would never end.
  text = "a[[x]]";
  ReplaceDelimiters(text, "", "]]");
  EXPECT_EQ(text, "a[[x]]");
}

}  // namespace
