/*
 * Checks table equality, joining cells into lists, splitting lists into cells, and building new
 * columns with Layout. The inputs are written in the fixture's text notation, except where a
 * delimiter or list holds ';' or needs an exact shape; those go through V or Items. Results handed
 * straight to Show or Shape are freed there, while results that are inspected first are held in a
 * Value. Refused input is recognised by the text ERROR.
 */
#include "library/table_lists.h"

#include <gtest/gtest.h>

#include "library/table_equality.h"
#include "library/table_layout.h"
#include "tests/library/table_fixture.h"

namespace {

TEST(TableEquality, ShapesAndCells) {
  struct Case {
    const char* a;
    const char* b;
    const char* exact;   // ISTABLEEQX
    const char* any;     // ISTABLEEQ
    const char* number;  // ISTABLEEQN
  };
  // Each pair is run through three rules. "1|x" against "1.0|X" passes only the numeric one: 1 and
  // 1.0 differ as texts but not as numbers, and cells that are not numbers are compared without
  // regard to case.
  const Case cases[] = {
      {"a|b;c|d", "a|b;c|d", "TRUE", "TRUE", "TRUE"},
      {"a|b", "A|B", "FALSE", "TRUE", "TRUE"},
      {"a|b", "a;b", "FALSE", "FALSE", "FALSE"},  // 1 x 2 against 2 x 1
      {"1|x", "1.0|X", "FALSE", "FALSE", "TRUE"},
      {"|a", "|a", "TRUE", "TRUE", "TRUE"},
      {"", "", "TRUE", "TRUE", "TRUE"},
      {"-0", "0", "FALSE", "FALSE", "TRUE"},
      {"20000000000000", "20000000000000", "TRUE", "TRUE", "FALSE"},  // beyond the limit: unequal
  };
  for (const Case& c : cases) {
    Value a = T(c.a), b = T(c.b);
    EXPECT_EQ(Show(TabEqual(a.get(), b.get())), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(Show(TabAEql(a.get(), b.get())), c.any) << c.a << " " << c.b;
    EXPECT_EQ(Show(TabNEql(a.get(), b.get())), c.number) << c.a << " " << c.b;
  }
}

TEST(TableLists, Joining) {
  // A cell left empty still gets its delimiter. Column 2 holds b, e and an empty cell, so joining
  // with ", " ends in a trailing delimiter: "b, e, ".
  Value t = T("a|b|c;|e|f;g||i");
  EXPECT_EQ(Show(ColToLst(t.get(), T(",").get())), "a,,g");
  EXPECT_EQ(Show(NClToLst(t.get(), T("2").get(), T(", ").get())), "b, e, ");
  EXPECT_EQ(Show(NClToLst(t.get(), T("5").get(), T(",").get())), ",,");  // beyond: empty cells
  EXPECT_EQ(Show(RowToLst(t.get(), T("-").get())), "a-b-c");
  EXPECT_EQ(Show(NRwToLst(t.get(), T("3").get(), T("").get())), "gi");
  EXPECT_EQ(Show(NRwToLst(t.get(), T("9").get(), V(";").get())), ";;");
  EXPECT_EQ(Show(NClToLst(t.get(), T("0").get(), T(",").get())), "ERROR");
  EXPECT_EQ(Show(NClToLst(t.get(), T("1001").get(), T(",").get())), "ERROR");
  EXPECT_EQ(Show(NRwToLst(t.get(), T("100001").get(), T(",").get())), "ERROR");
  EXPECT_EQ(Show(ColToLst(t.get(), T(",|;").get())), "ERROR");  // a table as delimiter
  EXPECT_EQ(Show(ColToLst(T("x").get(), T(",").get())), "x");
}

TEST(TableLists, Splitting) {
  struct Case {
    const char* text;
    const char* delim;
    const char* column;  // the pieces as rows
  };
  // Delimiters are taken from the left without overlapping. In "a--b---c" the second match uses
  // the first two of three dashes, and the third stays with the last piece as "-c". An empty
  // delimiter splits nothing.
  const Case cases[] = {
      {"a,,b", ",", "a;;b"},        {",a,", ",", ";a;"}, {"aXbxc", "x", "aXb;c"},  // letter case counts
      {"a--b---c", "--", "a;b;-c"}, {"", ",", ""},       {"a,b", "", "a,b"},      {"abc", ",", "abc"},
  };
  for (const Case& c : cases) {
    Value text = V(c.text), delim = V(c.delim);
    EXPECT_EQ(Show(LstToCol(text.get(), delim.get())), c.column) << c.text;
    Value row(LstToRow(text.get(), delim.get()));
    Value back(LstToCol(text.get(), delim.get()));
    // The row form must cut the text into as many pieces as the column form; only the direction
    // differs.
    EXPECT_EQ(row->cols, back->rows) << c.text;
    EXPECT_EQ(row->rows, 1);
  }
  EXPECT_EQ(Show(LstToCol(T("a|b").get(), T(",").get())), "ERROR");
  EXPECT_EQ(Show(LstToRow(T("a").get(), T(",;x").get())), "ERROR");
}

TEST(TableLists, PieceLimits) {
  // A list with n delimiters has n + 1 pieces, so 999 commas fill a row to its limit of 1000
  // columns. The cell is then lengthened in place to go one piece past each limit: 1001 for a row,
  // 100001 for a column.
  Value commas = V(std::string(999, ','));
  Value row(LstToRow(commas.get(), T(",").get()));
  EXPECT_EQ(row->cols, 1000);
  commas->text[0] += ',';
  EXPECT_EQ(Show(LstToRow(commas.get(), T(",").get())), "ERROR");  // 1001 pieces
  commas->text[0] = std::string(99999, ',');
  Value column(LstToCol(commas.get(), T(",").get()));
  EXPECT_EQ(column->rows, 100000);
  commas->text[0] += ',';
  EXPECT_EQ(Show(LstToCol(commas.get(), T(",").get())), "ERROR");
}

TEST(TableLists, TableToList) {
  EXPECT_EQ(Show(TableToList(T("a|b;c|d").get(), V(";").get())), "a;b;c;d");
  // Cells pads the short second row to the width of the first, so "c" is followed by two empty
  // cells. Six cells need five delimiters, which gives "a///c//".
  EXPECT_EQ(Show(TableToList(T("a||;c").get(), T("/").get())), "a///c//");
  EXPECT_EQ(Show(TableToList(T("only").get(), T(",").get())), "only");
  EXPECT_EQ(Show(TableToList(T("a|b").get(), T("").get())), "ab");
  EXPECT_EQ(Show(TableToList(T("a|b").get(), T(",;,").get())), "ERROR");
  EXPECT_EQ(Show(TableToList(T("a|b").get(), T(",|,").get())), "ERROR");
}

// LAYOUT's list: row 1 the items, row 2 their kinds.
Value Items(const std::vector<std::pair<std::string, bool>>& items) {
  // Both rows grow together, so column k of the list describes column k of the result. The kind
  // decides how a value is read: "3" is a column number when marked "index" and plain text
  // otherwise.
  std::vector<std::vector<std::string>> rows(2);
  for (const auto& [value, bracketed] : items) {
    rows[0].push_back(value);
    rows[1].push_back(bracketed ? "index" : "text");
  }
  return Cells(rows);
}

TEST(TableLayout, ColumnsAndTexts) {
  Value t = T("a|b|c;d|e|f;g|h|i");
  EXPECT_EQ(Show(Layout(t.get(), Items({{"2", true}, {"x", false}}).get())), "b|x;e|x;h|x");
  EXPECT_EQ(Show(Layout(t.get(), Items({{"2", true}, {"x", false}, {"1", true}}).get())), "b|x|a;e|x|d;h|x|g");
  EXPECT_EQ(Shape(Layout(t.get(), Items({{"5", true}}).get())), "1x3:;;");
  EXPECT_EQ(Show(Layout(t.get(), Items({{"3", false}}).get())), "3;3;3");  // not bracketed: a text
  EXPECT_EQ(Show(Layout(T("v").get(), Items({{"1", true}, {"1", true}}).get())), "v|v");
  EXPECT_EQ(Show(Layout(t.get(), Items({{"0", true}}).get())), "ERROR");
  EXPECT_EQ(Show(Layout(t.get(), Items({{"1001", true}}).get())), "ERROR");
  EXPECT_EQ(Show(Layout(t.get(), Items({{"x", false}, {"1.5", true}}).get())), "ERROR");
  // The limit applies to the number of items, even when they are all texts: 1001 are refused, and
  // after dropping one the result is 1000 columns wide.
  std::vector<std::pair<std::string, bool>> many(1001, {"x", false});
  EXPECT_EQ(Show(Layout(t.get(), Items(many).get())), "ERROR");
  many.pop_back();
  Value wide(Layout(t.get(), Items(many).get()));
  EXPECT_EQ(wide->cols, 1000);
}

}  // namespace
