/*
 * Follows a query string into variables. CreateVnameList registers the names a form offered, and
 * parse_query then decodes each pair and stores those whose name is registered, so Listed has to
 * come before Query. Shown prints a variable with commas between columns and semicolons between
 * rows, and ERROR for one that is not set. The later tests cover the input that ends the run, the
 * limits on names, and the small parsers beneath parse_query.
 */
#include "engine/form_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/memory.h"
#include "core/variables.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "tests/engine/session_fixture.h"
#include "tests/support/expect_fatal.h"

namespace {

class FormInput : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Cleared first, so that a button found afterwards comes from the test's own query.
    engine.forms.found_kud_button = 0;
    engine.forms.kud_button_key.clear();
  }
  void TearDown() override { SessionFixture::TearDown(); }
  void Listed(std::string_view names) { CreateVnameList(engine.forms, names); }
  void Query(std::string_view query) { parse_query(engine.forms, CurrentRun().vars, query); }
};

TEST_F(FormInput, TheNameListComesFromTheRecord) {
  // Bars separate the entries, "b=c" sends field b to variable c, and the bracket ends the list,
  // so x is never registered. Of the two entries for a, the later one wins. A target is not itself
  // a field name, so c is not found.
  CreateVnameList(engine.forms, "a|b=c|VELMORACVNLIST|a=later]ignored|x");
  std::string other;
  EXPECT_EQ(VnameCheck(engine.forms, "velmoracvnlist", other), 1);
  EXPECT_EQ(other, "VELMORACVNLIST");
  EXPECT_EQ(VnameCheck(engine.forms, "A", other), 1);
  EXPECT_EQ(other, "later");
  EXPECT_EQ(VnameCheck(engine.forms, "b", other), 1);
  EXPECT_EQ(other, "c");
  EXPECT_EQ(VnameCheck(engine.forms, "c", other), 0);
  EXPECT_EQ(VnameCheck(engine.forms, "x", other), 0);
  // Reading the start variables again empties the list.
  read_startvbl(engine.forms);
  EXPECT_EQ(VnameCheck(engine.forms, "b", other), 0);
}

TEST_F(FormInput, QueriesDecodeIntoTheListedVariables) {
  // Each case gives the registered names, the query and the variables to expect. Repeated names
  // add rows: n=1&n=2&n=3 reads 1;2;3. For x[2,3] the value lands in column 2 of row 3, and the
  // first cell of the newly made table reads ERROR. An escape that is not hexadecimal stays
  // visible in brackets, as %ZZ does in [ZZ].
  struct Case {
    const char* list;
    const char* query;
    std::vector<std::pair<const char*, const char*>> expect;
  } cases[] = {
      {"a|b", "a=1&b=2", {{"A", "1"}, {"B", "2"}}},
      {"a", "a=1&b=2", {{"A", "1"}, {"B", "ERROR"}}},
      {"", "a=1&b=2", {{"A", "ERROR"}, {"B", "ERROR"}}},
      {"n", "n=1&n=2&n=3", {{"N", "1;2;3"}}},
      {"t", "t=x%2By+z%0D%0Aw", {{"T", "x+y z\nw"}}},
      {"t", "t=%ZZ|%03|%00|%01|%2f", {{"T", "[ZZ]|[03]|[00]||/"}}},
      {"x", "x%5B2%2C3%5D=v", {{"X", "ERROR,;,;,v"}}},
      {"x", "x%5B4%5D=v", {{"X", "ERROR,,,v"}}},
      {"x", "x%5B+2+%2C+1%5D=v", {{"X", "ERROR,v"}}},
      {"Mixed", "mIxEd=1", {{"MIXED", "1"}}},
      {"a=b", "a=1", {{"A", "ERROR"}, {"B", "1"}}},
      // An '=' inside a value stays in it; a pair without one sets nothing.
      {"a|b", "a=x=y&b&&", {{"A", "x=y"}, {"B", "ERROR"}}},
      // An escape cut short by the end of the input is kept as written.
      {"a|b", "b=1&a=50%2", {{"A", "50[2]"}, {"B", "1"}}},
      {"a", "a=%", {{"A", "[]"}}},
      {"a", "a=", {{"A", ""}}},
  };
  for (const Case& c : cases) {
    // Without a fresh table, a variable set by one case could satisfy or spoil the next.
    FreeAllVariableTables(CurrentRun().vars);
    PushVariableTable(CurrentRun().vars);
    Listed(c.list);
    Query(c.query);
    for (const auto& [name, want] : c.expect) EXPECT_EQ(Shown(name), want) << c.query << " " << name;
  }
}

TEST_F(FormInput, AFieldNameLongerThanAFormOffersIsRefused) {
  std::string name(52, 'q');
  // Both names are registered, so length alone decides: 52 characters are too many, 51 fit. The
  // long name is skipped without ending the run.
  Listed(name + "|" + name.substr(0, 51));
  Query(name + "=long&" + name.substr(0, 51) + "=fits");
  EXPECT_EQ(Shown(name.c_str()), "ERROR");
  EXPECT_EQ(Shown(name.substr(0, 51).c_str()), "fits");
}

TEST_F(FormInput, ASubApplicationButtonSetsItsKeyAndNothingElse) {
  Listed("a");
  // The plus sign decodes to a blank, and what follows it becomes the key. The button works
  // although only a is registered.
  Query("KUD+123456=Go&a=1");
  EXPECT_EQ(engine.forms.found_kud_button, 1);
  EXPECT_EQ(engine.forms.kud_button_key, "123456");
  EXPECT_EQ(Shown("KUD 123456"), "ERROR");
  EXPECT_EQ(Shown("A"), "1");
}

TEST_F(FormInput, UncheckedBoxesOfTheFormBecomeEmpty) {
  Listed("box|other|VELMORACVNLIST|sel");
  EnginePutData(CurrentRun().vars, "BOX", DataCreateString("was on"));
  EnginePutData(CurrentRun().vars, "SEL", DataCreateString("was chosen"));
  EnginePutData(CurrentRun().vars, "SECRET", DataCreateString("kept"));
  // Box and sel are registered but not sent, so they become empty. The list itself is not stored
  // as a variable, though its name is registered too.
  Query("VELMORACVNLIST=box,sel,secret&other=1");
  EXPECT_EQ(Shown("BOX"), "");
  EXPECT_EQ(Shown("SEL"), "");
  EXPECT_EQ(Shown("VELMORACVNLIST"), "ERROR");
  // Only names the form listed are cleared.
  EXPECT_EQ(Shown("SECRET"), "kept");
  // A box that is both listed and sent keeps the value sent.
  Query("VELMORACVNLIST=box&box=on");
  EXPECT_EQ(Shown("BOX"), "on");
}

TEST_F(FormInput, UncheckedCellBoxesBecomeEmpty) {
  Listed("t|VELMORACVNINDEXLIST");
  Data* table = DataCreateText();
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) DataPutIndex(table, c, r, "x");
  EnginePutData(CurrentRun().vars, "T", table);
  // Decoded, the list reads t[1,1]|t[2,2]|u[1,1]|. The first cell is also sent and becomes on, the
  // second is not and becomes empty, and u is skipped because the form did not register it.
  Query("VELMORACVNINDEXLIST=t%5B1%2C1%5D%7Ct%5B2%2C2%5D%7Cu%5B1%2C1%5D%7C&t%5B1%2C1%5D=on");
  EXPECT_EQ(Shown("T"), "on,x;x,");
}

TEST_F(FormInput, InsideASandboxFormInputLeavesItsVariablesAlone) {
  Data* kudread = DataCreateString("/sub/");
  EnginePutData(CurrentRun().vars, "#KUDREAD", kudread);
  SandboxResume(CurrentRun().files, kudread, nullptr);
  Listed("#KUDREAD|#KUDWRITE|a|VELMORACVNLIST");
  // Both variables are registered, yet neither a pair nor the list of unchecked boxes may change
  // them here, while a is still stored.
  Query("#KUDREAD=/&#KUDREAD=/x&#KUDWRITE=/&a=1&VELMORACVNLIST=#KUDREAD");
  EXPECT_EQ(Shown("#KUDREAD"), "/sub/");
  EXPECT_EQ(Shown("#KUDWRITE"), "ERROR");
  EXPECT_EQ(Shown("A"), "1");
}

TEST_F(FormInput, BadInputEndsTheRun) {
  Listed("x");
  EXPECT_FATAL(Query("x%2F=1"), "Wrong Variable Name %2F=1 In Form");
  // The column is empty here, and 0 in the next query; indices in names start at 1.
  EXPECT_FATAL(Query("x%5B%2C3%5D=v"), "Index  to Variable Name x is Invalid");
  EXPECT_FATAL(Query("x%5B0%2C3%5D=v"), "to Variable Name x is not a positive integer");
  // A cell far out in a table asks for more cells than a short input justifies.
  EXPECT_FATAL(Query("x%5B1000%2C100000%5D=v"), "asks for more table cells than the input justifies");
}

TEST_F(FormInput, TheNameRegistryHasItsLimits) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string list, query;
  // The two characters come from i / 36 and i % 36, so all 1001 names differ: 0 gives "aa", 37
  // gives "bb" and 1000 gives "12".
  for (int i = 0; i < 1001; ++i) {
    std::string name{letters[static_cast<std::size_t>(i) / 36], letters[static_cast<std::size_t>(i) % 36]};
    list += name + "|";
    query += name + "=1&";
  }
  Listed(list);
  EXPECT_FATAL(Query(query), "Name buffer overflow in parser_query");
  list.clear();
  query.clear();
  // Here the total length counts: 100 names of 46 or 47 characters make 4690, while their number
  // and each length stay within the other limits.
  for (int i = 0; i < 100; ++i) {
    std::string name = std::string(45, 'a') + std::to_string(i);
    list += name + "|";
    query += name + "=1&";
  }
  Listed(list);
  EXPECT_FATAL(Query(query), "Name buffer overflow(2) in parser_query");
}

TEST(PercentEscape, Bytes) {
  EXPECT_EQ(ssed('4', '1'), 'A');
  EXPECT_EQ(ssed('e', '9'), '\xe9');
  // A result of 1 stands for a byte that leaves nothing in the value, which is how %0D%0A decodes
  // to a lone line feed. A result of 0 stands for an escape kept in brackets.
  EXPECT_EQ(ssed('0', 'D'), 1);
  EXPECT_EQ(ssed('0', '3'), 0);
  EXPECT_EQ(ssed('0', '0'), 0);
  EXPECT_EQ(ssed('G', '0'), 0);
}

TEST(CellSuffix, EncodedAndPlain) {
  std::string col, row;
  std::size_t at = 1;
  EXPECT_EQ(ParseIndexValues("x%5B12%2C3%5Drest", &at, col, row), 1);
  EXPECT_EQ(col, "12");
  EXPECT_EQ(row, "3");
  // The position moves just past the suffix, to the r of "rest".
  EXPECT_EQ(at, 13u);
  at = 0;
  EXPECT_EQ(ParseIndexValues("%5b1%5D", &at, col, row), 0);
  EXPECT_EQ(ParseIndexValues("%5B1%2C", &at, col, row), 0);
  // A refused suffix leaves the position where it was.
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(ParseIndicies("3,4]", col, row), 1);
  EXPECT_EQ(col + "/" + row, "3/4");
  EXPECT_EQ(ParseIndicies("3,4] \r\n", col, row), 1);
  // This plain form needs both numbers and the closing bracket, and allows only blanks and line
  // ends after it.
  for (const char* bad : {"3]", ",4]", "3,]", "3,4", "3,4]x", "a,4]"})
    EXPECT_EQ(ParseIndicies(bad, col, row), 0) << bad;
}

TEST(TokenSearch, WithinItsBounds) {
  std::size_t at = 0;
  EXPECT_EQ(findtok("name=", "a name=x name=y", 15, 0, &at), 1);
  // The position returned is the one after the token, where the value begins.
  EXPECT_EQ(at, 7u);
  EXPECT_EQ(findtok("name=", "a name=x name=y", 15, 3, &at), 1);
  EXPECT_EQ(at, 14u);
  // The token would end at 7, beyond the bound of 6. In the next call the start, 9, lies past the
  // 8 characters of text, whatever the bound says.
  EXPECT_EQ(findtok("name=", "a name=x", 6, 0, &at), 0);
  EXPECT_EQ(findtok("name=", "a name=x", 100, 9, &at), 0);
}

}  // namespace
