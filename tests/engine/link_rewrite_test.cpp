/*
 * Copies tags and checks what becomes of the addresses in them: pages of the site turn into
 * session links with the real target kept in the engine's link list, pictures turn into public
 * URLs, and outside addresses keep their value. Most tests hand a table to ExpectLinks, which
 * restarts link numbering for each row. Form state lasts longer than one copy: field names gather
 * until a list is stored under a link number. A base tag moves the current directory, against
 * which later relative addresses are resolved.
 */
#include "engine/link_rewrite.h"

#include <gtest/gtest.h>

#include "engine/form_state.h"
#include "language/run.h"
#include "tests/engine/page_fixture.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

// A page, the output with {0} {1} ... standing for the minted links, and their targets.
struct LinkCase {
  const char* page;
  const char* output;
  // Listed in the order the links are minted; an empty list requires that the page mints none.
  std::vector<std::string> targets;
};

class LinkRewriteTest : public PageFixture {
 protected:
  // The code inside a link is known only after the copy, so the expected text is completed
  // afterwards by putting Link(k) in place of each numbered mark.
  void ExpectLinks(const std::vector<LinkCase>& cases) {
    for (const LinkCase& c : cases) {
      // The list and the counter go back together so that each row's links count from 0. Form
      // state and stored form lists are left alone and carry over from row to row.
      engine.links.branch_list.clear();
      engine.links.extnum = 0;
      std::string out = Copy(c.page);
      // The loop below indexes the minted links by the expected count, so a mismatch has to stop
      // here. The assertion leaves only this helper; the calling test goes on.
      ASSERT_EQ(MintedLinks().size(), c.targets.size()) << c.page;
      std::string expected = c.output;
      for (std::size_t k = 0; k < c.targets.size(); ++k) {
        std::string mark = "{" + std::to_string(k) + "}";
        for (std::size_t at; (at = expected.find(mark)) != std::string::npos;)
          expected.replace(at, mark.size(), Link(k));
        EXPECT_EQ(MintedLinks()[k].idx, static_cast<long>(k));
        EXPECT_EQ(MintedLinks()[k].target, c.targets[k]) << c.page;
      }
      EXPECT_EQ(out, expected) << c.page;
    }
  }
};

// The macro is variadic because the preprocessor splits a braced table at its commas, and
// __VA_ARGS__ joins the pieces again.
#define EXPECT_LINK_CASES(...) ExpectLinks(__VA_ARGS__)

TEST_F(LinkRewriteTest, MintedLinkHasTheSessionTokenLinkNumberCodeAndKey) {
  Copy("<a href=next.html>n</a><a href=other.html>o</a>");
  ASSERT_EQ(MintedLinks().size(), 2u);
  for (const MintedLink& m : MintedLinks()) {
    // The lower bound gives the code at least nine digits, with no leading zeros to lose when it
    // is printed.
    EXPECT_GE(m.code, 100000000);
    EXPECT_LE(m.code, 1000000000);
  }
  // After the dot, link number, code and key follow each other without a separator: link 1 with
  // code 234567890 and key 12345678 ends in .123456789012345678.
  EXPECT_EQ(CurrentRun().output.outputbuffer, "<a href=" + engine.links.bstring + ".0" +
                                                  std::to_string(MintedLinks()[0].code) +
                                                  "12345678>n</a><a href=" + engine.links.bstring + ".1" +
                                                  std::to_string(MintedLinks()[1].code) + "12345678>o</a>");
  EXPECT_EQ(engine.links.extnum, 2);
}

// An anchor such as #top stays in the page and leaves the stored target, while NAME and VALUE
// leave the page and join the target. TAG text goes behind the link. Removed attributes leave
// their blanks, hence the two spaces after /t/x. Names ending in .htm or .html get the directory
// put in front; section2 and data.txt are stored as written.
TEST_F(LinkRewriteTest, AnchorsTagsArgumentsAndPrefixes) {
  // Arguments follow the target as a blank, \x04, name, \x04, value, and a VALUE without NAME is
  // called #arg. The literals are split after \x04 because a hex escape takes every hex digit that
  // follows, so the 5 or the c of color would become part of it.
  EXPECT_LINK_CASES({
      {"<a href=next.html>", "<a href={0}>", {"/dir/next.html"}},
      {"<AREA HREF=\"/top.htm#part\">", "<AREA HREF=\"{0}#part\">", {"/top.htm"}},
      {"<a href=p.html TAG=AUTO>", "<a href={0}/dir/p.html >", {"/dir/p.html"}},
      {"<a href=p.html#x tag=auto>", "<a href={0}/dir/p.html#x >", {"/dir/p.html"}},
      {"<a href=p.html tag='/t/x' secure>", "<a href={0}/t/x  >", {"/dir/p.html"}},
      {"<a href=section2 TAG=AUTO>", "<a href={0} >", {"section2"}},
      {"<a href=p.html VALUE=5>",
       "<a href={0} >",
       {"/dir/p.html \x04#arg\x04"
        "5"}},
      {"<a href=p.html#top name=color value=red>",
       "<a href={0}#top  >",
       {"/dir/p.html \x04"
        "color\x04red"}},
      {"<a href=othermember:page.html>", "<a href={0}>", {"page.html"}},
      {"<a href=\"/cgi/start.cgi/page.html\">", "<a href=\"{0}\">", {"/page.html"}},
      {"<a href=/cgi/karvis.cgi/x/page.html>", "<a href={0}>", {"/x/page.html"}},
      {"<a href=data.txt>", "<a href={0}>", {"data.txt"}},
      {"<a exithref=http://out/x.html>", "<a HREF=http://out/x.html>", {}},
      {"<a name=top>", "<a name=top>", {}},
      {"<a kud=shop>", "<a HREF={0}>", {"shop.kud"}},
      {"<a kud=\"/apps/shop\" value=7>",
       "<a HREF=\"{0}\" >",
       {"/apps/shop.kud \x04#arg\x04"
        "7"}},
      {"<a kudreturn>", "<a HREF={0}>", {"kudreturn.kud"}},
  });
}

TEST_F(LinkRewriteTest, OutsideLinksKeepTheirValue) {
  // The attribute name comes out as HREF in capitals, while the value keeps its case and quotes.
  // NAME and VALUE stay in the tag, since no stored target exists to take them.
  EXPECT_LINK_CASES({
      {"<a href=\"http://x.org/a b\">", "<a HREF=\"http://x.org/a b\">", {}},
      {"<a Href=HTTPS://x.org/>", "<a HREF=HTTPS://x.org/>", {}},
      {"<a href='mailto:me@x.org' name=n value=v>", "<a HREF='mailto:me@x.org' name=n value=v>", {}},
      {"<a href=javascript:go()>", "<a HREF=javascript:go()>", {}},
      {"<a href=#top>", "<a HREF=#top>", {}},
      {"<a href=http://h:8080/p.html>", "<a HREF=http://h:8080/p.html>", {}},
  });
}

TEST_F(LinkRewriteTest, PathReplacesTheOwnPrefix) {
  Copy("<a href=p.html path=https://other.org/cgi>");
  ASSERT_EQ(MintedLinks().size(), 1u);
  // PATH replaces what stands before the script name; karvis.cgi and the session part stay, and
  // the attribute itself is removed.
  EXPECT_EQ(CurrentRun().output.outputbuffer, "<a href=https://other.org/cgi/karvis.cgi/00123.4.0" +
                                                  std::to_string(MintedLinks()[0].code) + "12345678 >");
}

TEST_F(LinkRewriteTest, RestartConfTags) {
  CurrentRun().settings.config.doautoexpire = 1;
  // With setting 1 a link without a TAG is treated as if it had TAG=AUTO, and a TAG written in the
  // page wins.
  EXPECT_LINK_CASES({{"<a href=p.html>", "<a href={0}/dir/p.html>", {"/dir/p.html"}},
                     {"<a href=p.html tag=mine>", "<a href={0}/mine >", {"/dir/p.html"}}});
  CurrentRun().settings.config.doautoexpire = 2;
  CurrentRun().settings.config.autoexpiretag = "fixed";
  // With setting 2 the configured text is used even where TAG=AUTO is written, and also for
  // overlay1, a kind of target for which AUTO alone adds nothing.
  EXPECT_LINK_CASES({{"<a href=overlay1 TAG=AUTO>", "<a href={0}/fixed >", {"overlay1"}}});
}

TEST_F(LinkRewriteTest, BadTagEndsTheRun) {
  EXPECT_FATAL(Copy("<a href=p.html tag='a b'>"), "Bad HREF TAG: a b");
  // The space and the ampersand are both refused, and the message shows the tag escaped for HTML.
  EXPECT_FATAL(Copy("<a href=p.html tag='a&b'>"), "Bad HREF TAG: a&amp;b");
}

TEST_F(LinkRewriteTest, UrlTailGoesBeforeTheAnchor) {
  // With this variable set, links get a bare question mark as their tail. It has to stand before
  // #top, because a browser does not send what follows the #.
  setenv("HTTP_VIA", "proxy", 1);
  EXPECT_LINK_CASES({{"<a href=p.html#top>", "<a href={0}?#top>", {"/dir/p.html"}}});
  EXPECT_EQ(Get("KARVIS.AOLFLAG"), "TRUE");
  // The environment belongs to the whole process, so the variable would otherwise reach the next
  // check and later tests.
  unsetenv("HTTP_VIA");
  Set("KARVIS.URLTAIL", {"?x=1"});
  EXPECT_LINK_CASES({{"<frame src=f.html>", "<frame src={0}?x=1>", {"/dir/f.html"}}});
}

TEST_F(LinkRewriteTest, Frames) {
  // Unlike an anchor's NAME with a VALUE, a frame's NAME stays in the tag; the word audio is taken
  // out.
  EXPECT_LINK_CASES({
      {"<frame src=top.html#a name=t audio>", "<frame src={0}#a name=t >", {"/dir/top.html"}},
      {"<FRAME SRC=\"/x/side.html\">", "<FRAME SRC=\"{0}\">", {"/x/side.html"}},
      {"<frame src=http://x/y.html>", "<frame SRC=http://x/y.html>", {}},
      {"<frame name=x>", "<frame name=x>", {}},
  });
}

TEST_F(LinkRewriteTest, FormsGetTheirLinkHiddenFieldsAndVariableList) {
  // Browsers send nothing for an unticked checkbox, so hidden fields carry the checkbox names.
  // Plain names and names with subscripts go into separate fields, written just before the closing
  // form tag.
  EXPECT_LINK_CASES(
      {{"<form action=post.html method=post><input type=checkbox name=c value=a>"
        "<input type=checkbox name=x[1,2]><input name=t></form>",
        "<form action={0} method=post><input type=checkbox name=c value=a>"
        "<input type=checkbox name=x[1,2]><input name=t>"
        "<INPUT TYPE=\"HIDDEN\" NAME=\"VELMORACVNINDEXLIST\" VALUE=\"x[1,2]|\">"
        "<INPUT TYPE=\"HIDDEN\" NAME=\"VELMORACVNLIST\" VALUE=\"c\"></form>",
        {"/dir/post.html"}}});
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  // The hidden fields' own names come first, then the form's fields from last to first: c, x, t is
  // stored as t|x|c. The subscript of x[1,2] is dropped here and survives only in the hidden
  // field.
  EXPECT_EQ(engine.links.formlist[0].value, "VELMORACVNLIST|VELMORACVNINDEXLIST|t|x|c");
  EXPECT_EQ(engine.links.formlist[0].ext, 0);
  EXPECT_EQ(engine.forms.fixhtml_inform, 0);
}

TEST_F(LinkRewriteTest, FormWithoutCheckboxesHasNoHiddenFields) {
  EXPECT_LINK_CASES({{"<a href=a.html><form action=f.html TAG=AUTO><input name=t></form>",
                      "<a href={0}><form action={1}/dir/f.html ><input name=t></form>",
                      {"/dir/a.html", "/dir/f.html"}}});
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  EXPECT_EQ(engine.links.formlist[0].value, "t");
  // The anchor before the form took number 0, so the form's link, and with it the list, has number
  // 1.
  EXPECT_EQ(engine.links.formlist[0].ext, 1);
}

TEST_F(LinkRewriteTest, FormsThatLeaveTheEngineStoreNoList) {
  EXPECT_LINK_CASES({
      {"<form exitaction=http://x/y><input name=a></form>", "<form ACTION=http://x/y><input name=a></form>", {}},
      {"<form action=\"https://pay.example/go\"><input name=b></form>",
       "<form action=\"https://pay.example/go\"><input name=b></form>",
       {}},
  });
  EXPECT_TRUE(engine.links.formlist.empty());
  // Their names join the next form's list.
  Copy("<form action=f.html></form>");
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  // The names a and b come from two separate copies above, because ExpectLinks does not reset form
  // state. The newest name stands first.
  EXPECT_EQ(engine.links.formlist[0].value, "b|a");
}

TEST_F(LinkRewriteTest, FormWithoutActionStoresItsListUnderTheNextLink) {
  // No link is minted for this form, so its list is stored under the current count, 0. The anchor
  // that follows then takes that same number.
  Copy("<form><input name=a></form><a href=x.html>");
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  EXPECT_EQ(engine.links.formlist[0].ext, 0);
  EXPECT_EQ(MintedLinks().at(0).idx, 0);
  EXPECT_EQ(CurrentRun().output.outputbuffer, "<form><input name=a></form><a href=" + Link(0) + ">");
}

TEST_F(LinkRewriteTest, ImagesBecomePublicUrls) {
  struct Case {
    const char* prefix;
    const char* page;
    const char* output;
  } cases[] = {
      {"", "<img src=pic.gif>", "<img src=/dir/pic.gif>"},
      {"pub", "<IMG SRC=\"/a/pic.gif\">", "<IMG SRC=\"/pub/a/pic.gif\">"},
      {"/pub", "<img lowsrc=pic.gif>", "<img lowsrc=/pub/dir/pic.gif>"},
      {"", "<img src=\"http://x/y.gif\">", "<img SRC=\"http://x/y.gif\">"},
      {"", "<img exitsrc=../y.gif>", "<img SRC=../y.gif>"},
      {"", "<body background=bg.gif bgcolor=white>", "<body background=/dir/bg.gif bgcolor=white>"},
      {"", "<body background=http://x/bg.gif>", "<body BACKGROUND=http://x/bg.gif>"},
      {"", "<input type=image name=go src=go.gif>", "<input type=image name=go src=/dir/go.gif>"},
      {"", "<input type=image src=http://x/go.gif>", "<input type=image src=http://x/go.gif>"},
  };
  for (const Case& c : cases) {
    // The prefix may be written with or without its leading slash; pub and /pub both give /pub in
    // front of the path.
    CurrentRun().settings.config.virpathpublic = c.prefix;
    EXPECT_EQ(Copy(c.page), c.output) << c.page;
  }
  // Pictures get plain URLs, so none of the rows above may record a link.
  EXPECT_TRUE(MintedLinks().empty());
}

TEST_F(LinkRewriteTest, BaseMovesTheCurrentDirectory) {
  TempTree tree;
  tree.MakeDir("private");
  // The directories exist only in the public tree, which is enough for a base tag to move there.
  tree.MakeDir("public/sub/deep");
  CurrentRun().settings.config.pathhtml = tree.Path("private");
  CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
  CurrentRun().settings.currentdirectory = "/";
  // The new directory already holds for the image later in the same copy. The HREF is removed,
  // leaving its blank behind.
  EXPECT_EQ(Copy("<base href=sub><img src=a.gif>"), "<base ><img src=/sub/a.gif>");
  EXPECT_EQ(CurrentRun().settings.currentdirectory, "/sub/");
  Copy("<BASE HREF=\"/sub/deep\">");
  EXPECT_EQ(CurrentRun().settings.currentdirectory, "/sub/deep/");
  // Resolved against the directory left by the copy before: one step up from /sub/deep/ is /sub/.
  Copy("<base href=..>");
  EXPECT_EQ(CurrentRun().settings.currentdirectory, "/sub/");
  // A directory that does not exist leaves it; the HREF still goes.
  EXPECT_EQ(Copy("<base href=nowhere target=x>"), "<base  target=x>");
  EXPECT_EQ(CurrentRun().settings.currentdirectory, "/sub/");
}

TEST(LinkHelpers, Checks) {
  EXPECT_EQ(http_check("#a"), 1);
  // A blank before the colon means that the text is no scheme, so the address is not an outside
  // one.
  EXPECT_EQ(http_check("a b:c"), 0);
  EXPECT_EQ(http_check("x:y"), 1);
  EXPECT_EQ(HTMLFilename("a.html"), 1);
  EXPECT_EQ(HTMLFilename("a.HTM#x"), 1);
  // Arguments behind the name do not hide its ending.
  EXPECT_EQ(HTMLFilename("a.html \x04n\x04v"), 1);
  EXPECT_EQ(HTMLFilename("a.htmx"), 0);
  EXPECT_EQ(HTMLFilename("a.b/c"), 0);
  std::string v = "p.html#top \x04n\x04v";
  // FindNameTag changes its argument: the anchor is cut out together with its #, and the arguments
  // behind it stay.
  EXPECT_EQ(FindNameTag(v), "top");
  EXPECT_EQ(v, "p.html \x04n\x04v");
  v = "p.html#";
  EXPECT_EQ(FindNameTag(v), "");
}

}  // namespace
