/*
 * Checks the links that code asks for by call instead of by a page tag. GetLink and
 * do_filepushlink record a target in the engine's link list and answer the session link, with a
 * tag or a push name behind it. Both take their number from the shared extnum counter, and a name
 * list is stored under the number its link receives. A call without a page answers FALSE.
 */
#include "engine/minted_link.h"

#include <gtest/gtest.h>

#include "files/file_push.h"
#include "language/run.h"
#include "tests/engine/page_fixture.h"
#include "tests/support/expect_fatal.h"

namespace {

class MintedLinkTest : public PageFixture {
 protected:
  // The answer belongs to the caller, so the text is copied out before the value is released.
  static std::string Text(Data* value) {
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  }
};

TEST_F(MintedLinkTest, GetLinkRecordsTheBranchAndAnswersTheSessionLink) {
  struct Case {
    const char* page;
    const char* name;
    const char* value;
    const char* tag;
    const char* suffix;  // after the session link
    const char* target;
  };
  // A name without a value still gets its closing \x04, with nothing after it, and an empty tag
  // counts as no tag. A slash always goes before the tag, which is why /t/x shows two.
  const Case cases[] = {
      {"next.html", nullptr, nullptr, nullptr, "", "/dir/next.html"},
      {"/top.html", "#arg", "7", nullptr, "",
       "/top.html \x04#arg\x04"
       "7"},
      {"p.html", "x", nullptr, nullptr, "", "/dir/p.html \x04x\x04"},
      {"p.html", "x", "a b", "", "",
       "/dir/p.html \x04x\x04"
       "a b"},
      // AUTO stands for the page made absolute: two slashes after the link.
      {"page.html", nullptr, nullptr, "auto", "//dir/page.html", "/dir/page.html"},
      {"page.html", nullptr, nullptr, "/t/x", "//t/x", "/dir/page.html"},
      {"page.html", nullptr, nullptr, "t-1.x", "/t-1.x", "/dir/page.html"},
  };
  for (const Case& c : cases) {
    engine.links.branch_list.clear();
    engine.links.extnum = 0;
    // The text "ignored" must not turn up in either the link or the target.
    std::string link = Text(GetLink(CurrentRun(), c.page, c.name, c.value, c.tag, "ignored", nullptr));
    ASSERT_EQ(MintedLinks().size(), 1u) << c.page;
    EXPECT_EQ(link, Link(0) + c.suffix) << c.page;
    EXPECT_EQ(MintedLinks()[0].target, c.target) << c.page;
    EXPECT_EQ(engine.links.extnum, 1);
  }
  EXPECT_TRUE(engine.links.formlist.empty());
  EXPECT_EQ(Text(GetLink(CurrentRun(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)), "FALSE");
}

TEST_F(MintedLinkTest, GetLinkNameListIsStoredForItsLinkNumber) {
  // Set by hand to show that the list gets the number the link takes, 3, and that the counter then
  // moves on to 4.
  engine.links.extnum = 3;
  // Blanks and commas both separate names, and a leading blank adds no empty one.
  Text(GetLink(CurrentRun(), "form.html", nullptr, nullptr, nullptr, nullptr, " a, b c"));
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  EXPECT_EQ(engine.links.formlist[0].value, "a|b|c");
  EXPECT_EQ(engine.links.formlist[0].ext, 3);
  EXPECT_EQ(engine.links.extnum, 4);
  // A character that cannot begin a name is passed over; names keep '_' and '.'.
  EXPECT_EQ(GetLinkNameList("first_name,, 9x last.name  -z"), "first_name|x|last.name|z");
  EXPECT_EQ(GetLinkNameList("  "), "");
}

TEST_F(MintedLinkTest, GetLinkRefusesABadTag) {
  EXPECT_FATAL(GetLink(CurrentRun(), "p.html", nullptr, nullptr, "a<b", nullptr, nullptr), "Bad GETLINK HREF: a&lt;b");
}

TEST_F(MintedLinkTest, FilePushLinkEndsInThePushNameAndTakesConsecutiveNumbers) {
  std::string first = Text(do_filepushlink(CurrentRun(), "send.html", "", "", "pdf"));
  std::string second = Text(do_filepushlink(CurrentRun(), "send.html", "file", "r 1", "report.pdf"));
  ASSERT_EQ(MintedLinks().size(), 2u);
  // A push name without a dot is used as an extension of push; a full file name follows push after
  // a slash.
  EXPECT_EQ(first, Link(0) + "/push.pdf");
  EXPECT_EQ(second, Link(1) + "/push/report.pdf");
  EXPECT_EQ(MintedLinks()[0].idx, 0);
  EXPECT_EQ(MintedLinks()[1].idx, 1);
  // Empty name and value strings add no arguments to the target.
  EXPECT_EQ(MintedLinks()[0].target, "/dir/send.html");
  EXPECT_EQ(MintedLinks()[1].target,
            "/dir/send.html \x04"
            "file\x04r 1");
  EXPECT_EQ(Text(do_filepushlink(CurrentRun(), "", "", "", "pdf")), "FALSE");
  EXPECT_EQ(Text(do_filepushlink(CurrentRun(), "send.html", "", "", "")), "FALSE");
  // The two refused calls took no number, so the count still matches the two recorded links.
  EXPECT_EQ(engine.links.extnum, 2);
}

}  // namespace
