/*
 * Runs small pages through the page copier and checks the text that comes out, the answer code and
 * the state left behind, such as minted links, form lists and variables. Most tests use the
 * fixture's Copy; those that need a start offset, a stop position or a display source call fixhtml
 * directly. Output gathers in the run's outputbuffer, so the direct calls that check it clear it
 * first. The last tests cover a form that is still open when the page stops.
 */
#include "engine/html_copy.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "engine/form_state.h"
#include "engine/link_rewrite.h"
#include "language/run.h"
#include "tests/engine/page_fixture.h"
#include "tests/support/expect_fatal.h"

namespace {

using HtmlCopyTest = PageFixture;

TEST_F(HtmlCopyTest, PlainTagsAndTextAreCopied) {
  EXPECT_EQ(Copy("<p class=x>Hello <b>you</b></p>\n"), "<p class=x>Hello <b>you</b></p>\n");
}

// The closing tag is found in either case, here as HTML. Neither it nor anything after it reaches
// the output, so the DISPLAY block behind it leaves no trace.
TEST_F(HtmlCopyTest, EngineCommentBeforeHtmlAndTheClosingTagHeldBack) {
  int answer = -1;
  std::string out = Copy("<html lang=en><body>x</body></HTML>after <<DISPLAY 'no' /DISPLAY>>", &answer);
  EXPECT_EQ(out, "<!-- Engine: Velmora Karvis Version 1.86 -->\r\n<html lang=en><body>x</body>");
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(engine.copy.foundslashhtml, 1);
}

TEST_F(HtmlCopyTest, CommandLineRunCopiesTheHtmlTagAsWritten) {
  RunErrors().doing_command_line = true;
  std::string out = Copy("<html>x");
  RunErrors().doing_command_line = false;
  EXPECT_EQ(out, "<html>x");
}

TEST_F(HtmlCopyTest, CodeBlocksAnswerWhereTheyStand) {
  long ccur = 0;
  std::string_view page = " \n<<a=1>><<b=2>> <<c=3>>";
  EXPECT_EQ(fixhtml(CurrentRun(), page, 0, static_cast<long>(page.size()), &ccur), 1);
  // The first block's brackets stand at offsets 2 and 3, so 4 is the first character of its code.
  EXPECT_EQ(ccur, 4);
  EXPECT_EQ(fixhtml(CurrentRun(), page, 9, static_cast<long>(page.size()), &ccur), 1);
  EXPECT_EQ(fixhtml(CurrentRun(), page, 16, static_cast<long>(page.size()), &ccur), 2);
  // Starts from fresh copy state, so the 2 below comes from the x before the block and owes
  // nothing to the earlier calls.
  engine.copy = EngineHtmlCopy();
  std::string_view text = "x<<a=1>>";
  EXPECT_EQ(fixhtml(CurrentRun(), text, 0, static_cast<long>(text.size()), &ccur), 2);
}

TEST_F(HtmlCopyTest, ExitDisplayTextPassesUnchanged) {
  // Both \x03 marks are dropped. Between them the anchor mints no link and the loose brackets do
  // not end the run, as they do in ordinary text.
  EXPECT_EQ(Copy("a\x03<a href=x.html> << >>\x03z"), "a<a href=x.html> << >>z");
  EXPECT_TRUE(MintedLinks().empty());
}

TEST_F(HtmlCopyTest, DisplayedDelimitersAreText) {
  long ccur = 0;
  std::string shown = "x << y >> <a href=p.html>z";
  CurrentRun().output.outputbuffer.clear();
  EXPECT_EQ(fixhtml(CurrentRun(), shown, 0, static_cast<long>(shown.size()), &ccur, CopySource::kDisplay), 0);
  ASSERT_EQ(MintedLinks().size(), 1u);
  EXPECT_EQ(CurrentRun().output.outputbuffer, "x << y >> <a href=" + Link(0) + ">z");
  // Nor does a code block inside a displayed tag run.
  CurrentRun().output.outputbuffer.clear();
  std::string tag = "<input name=v value=\"<<v='hacked'>>\">";
  fixhtml(CurrentRun(), tag, 0, static_cast<long>(tag.size()), &ccur, CopySource::kDisplay);
  EXPECT_EQ(CurrentRun().output.outputbuffer, tag);
  // ERROR is what an unset variable reads as here, so the assignment did not run.
  EXPECT_EQ(Get("V"), "ERROR");
}

TEST_F(HtmlCopyTest, CodeInsideATagBecomesItsText) {
  EXPECT_EQ(Copy("<img alt=\"<<DISPLAY 'pic' /DISPLAY>>\" width=3>after"), "<img alt=\"pic\" width=3>after");
  // The field is filled from the variable as it stood at its NAME; what the code set stays.
  Set("V", {"old"});
  EXPECT_EQ(Copy("<input name=v value=\"<<v='new'>>\">!"), "<input name=v value=\"old\">!");
  EXPECT_EQ(Get("V"), "new");
  // A '>' that the code displays ends the tag for the rewriter; the copy goes on after the
  // tag's own end.
  EXPECT_EQ(Copy("<b <<DISPLAY 'x>y' /DISPLAY>> z>w"), "<b x>y z>w");
}

TEST_F(HtmlCopyTest, FatalBrackets) {
  EXPECT_FATAL(Copy("text >> more"), "Non-matching &gt;&gt; Brackets");
  EXPECT_FATAL(Copy("<p>ok <a href=x"), "Non matching HTML brackets");
}

TEST_F(HtmlCopyTest, FormStillOpenAtTheClosingHtmlTagGetsItsHiddenFields) {
  std::string out = Copy("<form action=a.html><input type=checkbox name=c></html>");
  ASSERT_EQ(MintedLinks().size(), 1u);
  EXPECT_EQ(out, "<form action=" + Link(0) + "><input type=checkbox name=c>" +
                     "<INPUT TYPE=\"HIDDEN\" NAME=\"VELMORACVNLIST\" VALUE=\"c\">");
  EXPECT_EQ(engine.forms.fixhtml_inform, 1);
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  // The checkbox name is stored as well as written, under number 0, the number of the form's own
  // link.
  EXPECT_EQ(engine.links.formlist[0].value, "VELMORACVNLIST|c");
  EXPECT_EQ(engine.links.formlist[0].ext, 0);
}

TEST_F(HtmlCopyTest, FormNeverClosedEndsAtThePageEnd) {
  std::string out = Copy("<form action=a.html><input type=checkbox name=c>");
  EndFormAtPageEnd(engine);
  // The string in out was taken before the form was ended, so the hidden field is the only text
  // this step adds.
  EXPECT_EQ(CurrentRun().output.outputbuffer, out + "<INPUT TYPE=\"HIDDEN\" NAME=\"VELMORACVNLIST\" VALUE=\"c\">");
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  // A second call finds no open form and must not store the list again.
  EndFormAtPageEnd(engine);
  EXPECT_EQ(engine.links.formlist.size(), 1u);
}

}  // namespace
