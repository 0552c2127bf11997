/*
 * Checks how attributes of an HTML tag are looked up, replaced and removed. Scan puts a tag into
 * engine.copy.istring at page position 10; findval searches it from a given page position and
 * fills a FoundValue, whose positions repstring can use to build a changed tag in commandbuffer.
 * The removers edit commandbuffer in place, so their test fills it without Scan. The start
 * positions given to findval lie just behind the tag name: 11 for a, 15 for input, 16 for select.
 */
#include "engine/tag_tools.h"

#include <gtest/gtest.h>

#include "tests/engine/page_fixture.h"
#include "tests/support/expect_fatal.h"

namespace {

class TagToolsTest : public PageFixture {
 protected:
  // Scans `tag` (the text after its '<') as if it stood at page position 10.
  void Scan(const std::string& tag) {
    text_ = tag;
    engine.copy.istring = ScanText(text_, 10);
  }
  std::string text_;
};

TEST_F(TagToolsTest, FindvalReadsQuotedAndPlainValuesWithTheirPositions) {
  Scan("a title='x y' HREF = \"p.html\" width=10>");
  FoundValue found;
  ASSERT_EQ(findval(engine, "href", 11, &found), 1);
  EXPECT_EQ(found.value, "p.html");
  EXPECT_EQ(found.quote, '"');
  // vend is the position of the last character of the value, quotes excluded, while Slice takes an
  // exclusive end, hence the + 1.
  EXPECT_EQ(std::string(engine.copy.istring.Slice(found.vbeg, found.vend + 1)), "p.html");
  EXPECT_EQ(std::string(engine.copy.istring.Slice(found.xbeg, found.xend + 1)), "HREF");
  ASSERT_EQ(findval(engine, "WIDTH", 11, &found), 1);
  EXPECT_EQ(found.value, "10");
  EXPECT_EQ(found.quote, 0);
  EXPECT_EQ(findval(engine, "HEIGHT", 11, &found), 0);
  // Words inside quoted values are scanned like attribute names.
  ASSERT_EQ(findval(engine, "Y", 11, &found), 0);
}

TEST_F(TagToolsTest, FindvalAppendsTheLinkArgument) {
  Scan("a href = 'x y' NAME=n VALUE=5>");
  FoundValue found;
  ASSERT_EQ(findval(engine, "HREF", 11, &found), 1);
  // The value is cut at its blank, so y is lost, and the NAME and VALUE parts follow. The literal
  // is split because \x045 would be read as one hex escape.
  EXPECT_EQ(found.value,
            "x \x04n\x04"
            "5");
  EXPECT_EQ(engine.copy.hrefvalueflag, 1);
  Scan("a href=p.html VALUE=5>");
  ASSERT_EQ(findval(engine, "HREF", 11, &found), 1);
  EXPECT_EQ(found.value,
            "p.html \x04#arg\x04"
            "5");
  Scan("a href=p.html>");
  ASSERT_EQ(findval(engine, "HREF", 11, &found), 1);
  // Scan replaces istring alone, so findval itself has to clear the flag set by an earlier lookup.
  EXPECT_EQ(engine.copy.hrefvalueflag, 0);
}

TEST_F(TagToolsTest, FlagsStandAlone) {
  FoundValue found;
  Scan("a href=x secure>");
  EXPECT_EQ(findval(engine, "SECURE", 11, &found), 1);
  Scan("a SECURE=1 href=x>");
  EXPECT_EQ(findval(engine, "SECURE", 11, &found), 0);
  Scan("select name=s MULTIPLE>");
  EXPECT_EQ(findval(engine, "multiple", 16, &found), 1);
}

TEST_F(TagToolsTest, FatalAttributeValues) {
  Scan("a href=p.html name=1x value=3>");
  FoundValue found;
  EXPECT_FATAL(findval(engine, "HREF", 11, &found), "1x is not a valid variable name");
  Scan("a href=p.html name=\"a&b\" value=3>");
  EXPECT_FATAL(findval(engine, "HREF", 11, &found), "a&amp;b is not a valid variable name");
  Scan("a href=\"" + std::string(999, 'x') + "\">");
  EXPECT_FATAL(findval(engine, "HREF", 11, &found), "HREF Value Too Long");
}

TEST_F(TagToolsTest, FindVarNameWaitsForTheEndOfTheName) {
  struct Case {
    const char* text;
    // The position reached by the scan: in "x1 " position 1 is still inside the name and gives
    // nothing, position 2 gives x1. A quoted name is complete at its closing quote.
    long end;
    const char* name;
  } cases[] = {
      {"x1 ", 2, "x1"}, {"x1 ", 1, ""},           {"\"ab\" ", 3, "ab"}, {"\"ab\" ", 0, ""}, {"\"\" ", 1, ""},
      {"  v>", 3, "v"}, {"a[1,2]>", 6, "a[1,2]"}, {"a[1,2]>", 4, ""},   {"<<x>>", 0, ""},
  };
  for (const Case& c : cases) {
    ScanText text(c.text, 0);
    EXPECT_EQ(FindVarName(text, 0, c.end), c.name) << c.text << " at " << c.end;
  }
}

TEST_F(TagToolsTest, RepstringReplacesOrAppends) {
  Scan("input name=x value='old'>rest");
  FoundValue found;
  ASSERT_EQ(findval(engine, "VALUE", 15, &found), 1);
  repstring(engine, 10, found.vbeg, found.vend, "new");
  EXPECT_EQ(engine.copy.commandbuffer, "input name=x value='new'>");
  repstring(engine, 10, 0, 0, " checked>");
  // The result is built from istring again, not from the previous commandbuffer, so 'old' is back.
  // With both positions 0 the new text takes the place of the closing >.
  EXPECT_EQ(engine.copy.commandbuffer, "input name=x value='old' checked>");
}

TEST_F(TagToolsTest, RemoversTakeOutAttributesAndWords) {
  engine.copy.commandbuffer = "a href=x TAG=\"a b\" path=http://h secure NAME=n>";
  RemoveValueFromCommandBuffer(engine, "TAG");
  RemoveValueFromCommandBuffer(engine, "PATH");
  RemoveValueFromCommandBuffer(engine, "NAME");
  RemoveFlagFromCommandBuffer(engine, "SECURE");
  EXPECT_EQ(engine.copy.commandbuffer, "a href=x    >");
  engine.copy.commandbuffer = "a href=x TAG >";
  EXPECT_FATAL(RemoveValueFromCommandBuffer(engine, "TAG"), "Syntax error in TAG Href");
}

}  // namespace
