/*
 * Runs small pages through the copying step and compares the form fields that come out with the
 * variables set beforehand. Set stores a variable row by row, Copy returns the page as sent, and
 * InForm does the same inside a form and cuts off the form tag. Where a field stands matters:
 * several rules differ inside and outside a form. The last tests look at the name list kept for
 * the next post and at two helpers directly.
 */
#include "engine/form_fill.h"

#include <gtest/gtest.h>

#include "language/run.h"
#include "tests/engine/page_fixture.h"
#include "tests/support/expect_fatal.h"

namespace {

class FormFillTest : public PageFixture {
 protected:
  // The output of the page without the form's own link.
  std::string InForm(const std::string& fields) {
    std::string out = Copy("<form action=f.html>" + fields + "</form>");
    // The link in the form tag differs from what the page wrote, so the head is built from Link(0)
    // and checked before it is cut off.
    std::string head = "<form action=" + Link(0) + ">";
    EXPECT_EQ(out.substr(0, head.size()), head);
    return out.substr(head.size());
  }
};

TEST_F(FormFillTest, TextFieldsTakeTheirRowInsideAFormAndEscapeTheValue) {
  // The three fields named x take rows 1, 2 and 3 in turn. A field without a value gets one added;
  // an existing value is replaced inside its own quotes, or in double quotes if it had none.
  Set("X", {"a\"b", "<c>", "d'e"});
  EXPECT_EQ(InForm("<input name=x><input type=TEXT name=x value='old'><input type=hidden name=x value=old>"),
            "<input name=x VALUE=\"a&quot;b\"><input type=TEXT name=x value='&lt;c&gt;'>"
            "<input type=hidden name=x value=\"d&#39;e\"></form>");
  // Outside a form every field shows the first row.
  EXPECT_EQ(Copy("<input name=x><input type=password name=x value=\"\">"),
            "<input name=x VALUE=\"a&quot;b\"><input type=password name=x value=\"a&quot;b\">");
}

TEST_F(FormFillTest, CellNames) {
  Data* table = DataCreateText();
  DataMakeRowsAndCols(table, 2, 3);
  // Stored indices count from 0 and names in a form from 1, column first: (1, 2) is t[2,3]. A name
  // with one index means the first row, so t[2] is (1, 0). A cell outside the table, t[9,9], fills
  // in as empty.
  DataPutIndex(table, 1, 2, "c2r3");
  DataPutIndex(table, 1, 0, "c2r1");
  PutData(CurrentRun().vars, "T", table);
  DataFreeIfNecessary(table);
  EXPECT_EQ(Copy("<input name=t[2,3]><input name=t[2]><input name=t[9,9] value=x>"),
            "<input name=t[2,3] VALUE=\"c2r3\"><input name=t[2] VALUE=\"c2r1\"><input name=t[9,9] value=\"\">");
  EXPECT_FATAL(Copy("<input name=\"t[ 2]\">"), "No Spaces Allowed Inside Indicies In Forms");
  EXPECT_FATAL(Copy("<input name=t[a]>"), "t[a] is not a correct name.");
  EXPECT_FATAL(Copy("<input name=t[1,]>"), "t[1,] is not a correct name.");
  EXPECT_FATAL(Copy("<input name=1t>"), "Bad Variable name in form: 1t");
  // The name is escaped before it goes into the message.
  EXPECT_FATAL(Copy("<input name=\"a<b\">"), "Bad Variable name in form: a&lt;b");
}

TEST_F(FormFillTest, MissingVariablesLeaveTextFieldsAndTextAreasAsWritten) {
  EXPECT_EQ(Copy("<input name=none value=keep><textarea name=none>first\nsecond</textarea>"),
            "<input name=none value=keep><textarea name=none>first\nsecond</textarea>");
}

TEST_F(FormFillTest, CheckboxesAndRadios) {
  // Any row may match, in any case: "A" checks value a. No row is z, so that box loses its CHECKED
  // and keeps the blank before it.
  Set("C", {"x", "A"});
  Set("R", {"b"});
  EXPECT_EQ(Copy("<input type=checkbox name=c value=a><input type=checkbox name=c value=z CHECKED>"
                 "<input type=checkbox name=c checked value=x>"),
            "<input type=checkbox name=c value=a checked><input type=checkbox name=c value=z >"
            "<input type=checkbox name=c checked value=x checked>");
  // A checkbox without VALUE compares its name; a missing variable unchecks.
  EXPECT_EQ(Copy("<input type=CHECKBOX name=none checked>"), "<input type=CHECKBOX name=none >");
  // Outside a form a radio button compares the first cell exactly; inside, any cell in any case.
  EXPECT_EQ(Copy("<input type=radio name=r value=B><input type=radio name=r value=b>"),
            "<input type=radio name=r value=B><input type=radio name=r value=b checked>");
  EXPECT_EQ(InForm("<input type=radio name=r value=B>"), "<input type=radio name=r value=B checked></form>");
  // Unlike a checkbox, a radio button whose variable is missing keeps its mark.
  EXPECT_EQ(Copy("<input type=radio name=none value=a checked>"), "<input type=radio name=none value=a checked>");
}

TEST_F(FormFillTest, CheckboxesAndSelectsAreListedForTheNextPost) {
  Set("S", {"2"});
  // Field b occurs twice but is listed once, and the radio button is not listed. Browsers send
  // nothing for an unchecked box, so this list is how parse_query learns which variables to empty.
  std::string out = InForm(
      "<input type=checkbox name=b><select name=s><option>1<option>2</select>"
      "<input type=checkbox name=b><input type=radio name=r>");
  EXPECT_EQ(out,
            "<input type=checkbox name=b><select name=s><option>1<option selected>2</select>"
            "<input type=checkbox name=b><input type=radio name=r>"
            "<INPUT TYPE=\"HIDDEN\" NAME=\"VELMORACVNLIST\" VALUE=\"b,s\"></form>");
}

TEST_F(FormFillTest, TextAreaBodyIsReplaced) {
  // Only the text of the old body is dropped; the b tags inside it are still copied, after the new
  // value.
  Set("T", {"a<b&c"});
  EXPECT_EQ(Copy("<textarea name=t rows=3>old <b>body</b>\n</textarea>after"),
            "<textarea name=t rows=3>a&lt;b&amp;c<b></b></textarea>after");
  EXPECT_EQ(Copy("<textarea>kept</textarea>"), "<textarea>kept</textarea>");
}

TEST_F(FormFillTest, SelectionsMarkTheirOptions) {
  // An option without a value is compared by its text, with the blanks and line end around it
  // ignored, so "  Blue " matches the row "Blue".
  Set("M", {"a", "Blue", "c"});
  Set("ONE", {"blue"});
  EXPECT_EQ(Copy("<select name=m multiple><option value=a>A<option value=b selected>B<option>  Blue \n"
                 "<option value=c>C</select>"),
            "<select name=m multiple><option value=a selected>A<option value=b >B<option selected>  Blue \n"
            "<option value=c selected>C</select>");
  // The option after the closing select tag belongs to no selection and stays as written.
  EXPECT_EQ(Copy("<select name=one><option>Blue </option><option>a</select><option>free"),
            "<select name=one><option selected>Blue </option><option>a</select><option>free");
}

TEST_F(FormFillTest, SubmitAndImageNamesJoinTheFormList) {
  Copy(
      "<form action=f.html><input type=submit name=go value=Go><input type=image name=pic src=p.gif>"
      "<input type=reset name=ignored></form>");
  // An image button is sent as two click coordinates, hence pic.x and pic.y. Later names go in
  // front of earlier ones.
  ASSERT_EQ(engine.links.formlist.size(), 1u);
  EXPECT_EQ(engine.links.formlist[0].value, "pic.y|pic.x|go");
}

TEST(FormFillHelpers, ValueExistsIgnoresCase) {
  Data* value = DataCreateText();
  DataPutIndex(value, 0, 0, "one");
  // Filling (0, 0) and (1, 1) leaves the other two cells empty, which is why the search for an
  // empty value succeeds.
  DataPutIndex(value, 1, 1, "TWO");
  EXPECT_EQ(valexists("two", value), 1);
  EXPECT_EQ(valexists("", value), 1);
  EXPECT_EQ(valexists("three", value), 0);
  DataFree(value);
  long col = 0, row = 0;
  EXPECT_EQ(ParseNameString("x", &col, &row), 0);
  // The numbers come back as written, counted from 1, and text after the bracket is ignored.
  EXPECT_EQ(ParseNameString("x[12,3]tail", &col, &row), 1);
  EXPECT_EQ(col, 12);
  EXPECT_EQ(row, 3);
}

}  // namespace
