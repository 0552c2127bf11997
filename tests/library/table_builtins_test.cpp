/*
 * Checks the built-ins that read, write, insert, delete, exchange and join table cells, and the
 * direct store into a variable. Most tests fill a list of cases through Call and compare texts
 * with Check. SizeLimits and WorkValue call the built-ins directly, because they look at shapes
 * and pointers: a table nobody holds is changed in place and returned, a held one is copied. The
 * PutItemDirect tests cover its fatal messages, its index parsing and the stored result, the last
 * using the variable tables of the shared run.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "language/run.h"
#include "library/put_item_direct.h"
#include "library/table_cells.h"
#include "library/table_edit.h"
#include "library/table_join.h"
#include "tests/library/value_notation.h"
#include "tests/support/expect_fatal.h"

namespace {

// The call text is only a label. The answer is already computed when the list is initialized, so a
// whole list has run before Check compares its first entry.
struct Case {
  const char* call;
  std::string actual;
  const char* expected;
};

// Reports a mismatch without stopping, so one run shows the failures of a whole list, each with
// its label.
void Check(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << cases[i].call;
}

// A text table of the given size, cell (c, r) holding "c.r" (1-based) or nothing.
Value Sized(int cols, int rows, bool named = false) {
  // Value takes the pointer that comes back from the resizing call and frees the table at the end
  // of its scope, unless it is released.
  Value table(DataSetRowsAndColsText(DataCreateText(), cols, rows));
  if (named)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        DataPutIndex(table.get(), c, r, std::to_string(c + 1) + "." + std::to_string(r + 1));
  return table;
}

// Columns come first, as in "999x2". It stands in for Show where the notation would run to
// thousands of cells.
std::string Shape(const Data* data) { return std::to_string(data->cols) + "x" + std::to_string(data->rows); }

const char* const kT = "{a,b;c,d}";  // two columns, two rows

}  // namespace

// The column comes before the row, both counted from 1, up to 1000 and 100000. Inside these limits
// a place beyond the table reads as empty; outside them the answer is "ERROR". An index must read
// as one whole number, so " 2.0 " works while 1.5, an empty text and a table do not.
TEST(TableBuiltins, CountsAndReading) {
  // GETTABLE takes first and last column, then first and last row. Columns 2 to 5 of a
  // three-column table give "{b,c,,}", padded to the width asked for, and a last index below the
  // first gives an empty value.
  const Case cases[] = {
      {"COLS", Call(NumCols, {"{a,b,c;d,e,f}"}), "3"},
      {"ROWS", Call(NumRows, {"{a,b,c;d,e,f}"}), "2"},
      {"ITEMS", Call(NumItems, {"{a,b,c;d,e,f}"}), "6"},
      {"COLS of a single value", Call(NumCols, {""}), "1"},
      {"GETITEM(t,2,2)", Call(GetItem, {kT, "2", "2"}), "d"},
      {"GETITEM(t,3,1)", Call(GetItem, {kT, "3", "1"}), ""},
      {"GETITEM(t,1,3)", Call(GetItem, {kT, "1", "3"}), ""},
      {"GETITEM(t,1000,100000)", Call(GetItem, {kT, "1000", "100000"}), ""},
      {"GETITEM(t,0,1)", Call(GetItem, {kT, "0", "1"}), "ERROR"},
      {"GETITEM(t,1001,1)", Call(GetItem, {kT, "1001", "1"}), "ERROR"},
      {"GETITEM(t,1,100001)", Call(GetItem, {kT, "1", "100001"}), "ERROR"},
      {"GETITEM(t,1.5,1)", Call(GetItem, {kT, "1.5", "1"}), "ERROR"},
      {"GETITEM(t,x,1)", Call(GetItem, {kT, "x", "1"}), "ERROR"},
      {"GETITEM(t,,1)", Call(GetItem, {kT, "", "1"}), "ERROR"},
      {"GETITEM(t,1e13+1,1)", Call(GetItem, {kT, "10000000000001", "1"}), "ERROR"},
      {"GETITEM(t,{1,2},1)", Call(GetItem, {kT, "{1,2}", "1"}), "ERROR"},
      {"GETITEM(t, 2.0 ,1)", Call(GetItem, {kT, " 2.0 ", "1"}), "b"},
      {"GETTABLE(t,2,5,1,1)", Call(SubTable, {"{a,b,c;d,e,f}", "2", "5", "1", "1"}), "{b,c,,}"},
      {"GETTABLE(t,1,2,2,3)", Call(SubTable, {kT, "1", "2", "2", "3"}), "{c,d;,}"},
      {"GETTABLE(t,3,2,1,1)", Call(SubTable, {kT, "3", "2", "1", "1"}), ""},
      {"GETTABLE(t,1,1,2,1)", Call(SubTable, {kT, "1", "1", "2", "1"}), ""},
      {"GETTABLE(t,1,1001,1,1)", Call(SubTable, {kT, "1", "1001", "1", "1"}), "ERROR"},
      {"GETTABLE(t,0,1,1,1)", Call(SubTable, {kT, "0", "1", "1", "1"}), "ERROR"},
      {"GETCOL(t,2)", Call(Column, {kT, "2"}), "{b;d}"},
      {"GETCOL(t,5)", Call(Column, {kT, "5"}), "{;}"},
      {"GETCOL(t,1001)", Call(Column, {kT, "1001"}), "ERROR"},
      {"GETROW(t,1)", Call(Row, {kT, "1"}), "{a,b}"},
      {"GETROW(t,3)", Call(Row, {kT, "3"}), "{,}"},
      {"GETROW(t,-1)", Call(Row, {kT, "-1"}), "ERROR"},
      {"GETROW(single,1)", Call(Row, {"x", "1"}), "x"},
  };
  Check(cases, std::size(cases));
}

// A write beyond the edge enlarges the table just far enough, even for an empty value: column 3,
// row 2 of an empty value leaves three columns and two rows. Exchanging a cell with one outside
// does the same. A cell holds a single text, so a table as the value is refused.
TEST(TableBuiltins, WritingCells) {
  const Case cases[] = {
      {"PUTITEM(t,2,1,x)", Call(PutItem, {kT, "2", "1", "x"}), "{a,x;c,d}"},
      {"PUTITEM(empty,3,2,empty)", Call(PutItem, {"", "3", "2", ""}), "{,,;,,}"},
      {"PUTITEM(a,3,2,z)", Call(PutItem, {"a", "3", "2", "z"}), "{a,,;,,z}"},
      {"PUTITEM(t,1,1,empty)", Call(PutItem, {kT, "1", "1", ""}), "{,b;c,d}"},
      {"PUTITEM(t,1,1,table)", Call(PutItem, {kT, "1", "1", "{x,y}"}), "ERROR"},
      {"PUTITEM(t,1001,1,x)", Call(PutItem, {kT, "1001", "1", "x"}), "ERROR"},
      {"SWITCHITEMS(t,1,1,2,2)", Call(FlipItem, {kT, "1", "1", "2", "2"}), "{d,b;c,a}"},
      {"SWITCHITEMS(t,1,1,3,1)", Call(FlipItem, {kT, "1", "1", "3", "1"}), "{,b,a;c,d,}"},
      {"SWITCHITEMS(t,1,1,0,1)", Call(FlipItem, {kT, "1", "1", "0", "1"}), "ERROR"},
      {"FILLTABLE(2,3,x)", Call(MakTable, {"2", "3", "x"}), "{x,x;x,x;x,x}"},
      {"FILLTABLE(2,1,empty)", Call(MakTable, {"2", "1", ""}), "{,}"},
      {"FILLTABLE(1001,1,x)", Call(MakTable, {"1001", "1", "x"}), "ERROR"},
      {"FILLTABLE(1,100001,x)", Call(MakTable, {"1", "100001", "x"}), "ERROR"},
      {"FILLTABLE(0,1,x)", Call(MakTable, {"0", "1", "x"}), "ERROR"},
      {"FILLTABLE(1,1,table)", Call(MakTable, {"1", "1", "{a,b}"}), "ERROR"},
      {"FILLCOL(t,3,x)", Call(FillCol, {kT, "3", "x"}), "{a,b,x;c,d,x}"},
      {"FILLCOL(t,1,empty)", Call(FillCol, {kT, "1", ""}), "{,b;,d}"},
      {"FILLCOL(t,1001,x)", Call(FillCol, {kT, "1001", "x"}), "ERROR"},
      {"FILLROW(t,3,x)", Call(FillRow, {kT, "3", "x"}), "{a,b;c,d;x,x}"},
      {"FILLROW(t,1,{x;y})", Call(FillRow, {kT, "1", "{x;y}"}), "ERROR"},
      {"FILLINDEXCOL(t,2)", Call(FllIdxCl, {kT, "2"}), "{a,1;c,2}"},
      {"FILLINDEXCOL(t,3)", Call(FllIdxCl, {"{a;b;c}", "3"}), "{a,,1;b,,2;c,,3}"},
  };
  Check(cases, std::size(cases));
}

// A deletion range is cut to the table, so 2 to 3000 removes columns 2 and 3, and a range that
// starts outside or runs backward changes nothing. Removing the last column or row leaves the
// empty value. Insertion goes before the given column or row and first pads a short table: at
// column 6 of three columns, two are padded and one inserted.
TEST(TableBuiltins, DeletingAndInserting) {
  // Doubles as the expected text in the cases that must leave the table unchanged.
  const char* t3 = "{a,b,c;d,e,f}";
  const Case cases[] = {
      {"DELCOLS(t,1,1000)", Call(DelCols, {t3, "1", "1000"}), ""},
      {"DELCOLS(t,2,9)", Call(DelCols, {t3, "2", "9"}), "{a;d}"},
      {"DELCOLS(t,5,9)", Call(DelCols, {t3, "5", "9"}), t3},
      {"DELCOLS(t,3,2)", Call(DelCols, {t3, "3", "2"}), t3},
      {"DELCOLS(t,2,3000)", Call(DelCols, {t3, "2", "3000"}), "{a;d}"},
      {"DELCOLS(t,0,1)", Call(DelCols, {t3, "0", "1"}), "ERROR"},
      {"DELCOL(t,2)", Call(DelCol, {t3, "2"}), "{a,c;d,f}"},
      {"DELROWS(t,1,1)", Call(DelRows, {t3, "1", "1"}), "{d,e,f}"},
      {"DELROWS(t,1,2)", Call(DelRows, {t3, "1", "2"}), ""},
      {"DELROW(t,3)", Call(DelRow, {t3, "3"}), t3},
      {"DELROW(t,x)", Call(DelRow, {t3, "x"}), "ERROR"},
      {"INSCOLS(t,2,1)", Call(InsCols, {t3, "2", "1"}), "{a,,b,c;d,,e,f}"},
      {"INSCOLS(t,4,1)", Call(InsCols, {t3, "4", "1"}), "{a,b,c,;d,e,f,}"},
      {"INSCOLS(t,6,1)", Call(InsCols, {t3, "6", "1"}), "{a,b,c,,,;d,e,f,,,}"},
      {"INSCOLS(t,1,0)", Call(InsCols, {t3, "1", "0"}), "ERROR"},
      {"INSROWS(t,2,2)", Call(InsRows, {t3, "2", "2"}), "{a,b,c;,,;,,;d,e,f}"},
      {"INSROWS(t,4,1)", Call(InsRows, {"{a;b}", "4", "1"}), "{a;b;;}"},
      {"INSFILLCOL(t,1,x)", Call(InsFllCl, {kT, "1", "x"}), "{x,a,b;x,c,d}"},
      {"INSFILLCOL(t,4,x)", Call(InsFllCl, {kT, "4", "x"}), "{a,b,,x;c,d,,x}"},
      {"INSFILLCOL(t,1,table)", Call(InsFllCl, {kT, "1", "{x;y}"}), "ERROR"},
      {"INSINDEXCOL(t,2)", Call(InsIdxCl, {kT, "2"}), "{a,1,b;c,2,d}"},
      {"INSINDEXCOL(t,1001)", Call(InsIdxCl, {kT, "1001"}), "ERROR"},
  };
  Check(cases, std::size(cases));
}

// An index beyond the table enlarges it before the exchange, so switching columns 1 and 5 of three
// columns gives five, with column 1 left empty. Reversing is tried on three rows, where the middle
// one stays, and on four, where two pairs change places.
TEST(TableBuiltins, ExchangingAndReversing) {
  const char* t3 = "{a,b,c;d,e,f}";
  const Case cases[] = {
      {"SWITCHCOLS(t,1,3)", Call(SwchCols, {t3, "1", "3"}), "{c,b,a;f,e,d}"},
      {"SWITCHCOLS(t,2,2)", Call(SwchCols, {t3, "2", "2"}), t3},
      {"SWITCHCOLS(t,1,5)", Call(SwchCols, {t3, "1", "5"}), "{,b,c,,a;,e,f,,d}"},
      {"SWITCHCOLS(t,1,1001)", Call(SwchCols, {t3, "1", "1001"}), "ERROR"},
      {"SWITCHROWS(t,1,2)", Call(SwchRows, {t3, "1", "2"}), "{d,e,f;a,b,c}"},
      {"SWITCHROWS(t,1,3)", Call(SwchRows, {"{a;b}", "1", "3"}), "{;b;a}"},
      {"REVERSECOLS(t)", Call(TabFlipH, {t3}), "{c,b,a;f,e,d}"},
      {"REVERSECOLS(single)", Call(TabFlipH, {"x"}), "x"},
      {"REVERSEROWS(t)", Call(TabFlipV, {"{a;b;c}"}), "{c;b;a}"},
      {"REVERSEROWS(t)", Call(TabFlipV, {"{a,b;c,d;e,f;g,h}"}), "{g,h;e,f;c,d;a,b}"},
  };
  Check(cases, std::size(cases));
}

// APPEND stacks the tables and pads to the wider one; MERGE sets them side by side and pads to the
// taller one. PASTETABLE overwrites with empty cells as well, so "{,z}" clears the first cell. It
// refuses column 1000 and row 100000 even for a single value, though PUTITEM can write to row
// 100000.
TEST(TableBuiltins, JoiningTables) {
  const Case cases[] = {
      {"APPEND(t,{x,y,z})", Call(Append, {kT, "{x,y,z}"}), "{a,b,;c,d,;x,y,z}"},
      {"APPEND(empty,t)", Call(Append, {"", kT}), "{,;a,b;c,d}"},
      {"APPEND(t,x)", Call(Append, {kT, "x"}), "{a,b;c,d;x,}"},
      {"MERGE(t,{x;y;z})", Call(Merge, {kT, "{x;y;z}"}), "{a,b,x;c,d,y;,,z}"},
      {"MERGE(x,y)", Call(Merge, {"x", "y"}), "{x,y}"},
      {"PASTETABLE(t,2,2,{x,y})", Call(TabToTab, {kT, "2", "2", "{x,y}"}), "{a,b,;c,x,y}"},
      {"PASTETABLE(t,1,1,{,z})", Call(TabToTab, {kT, "1", "1", "{,z}"}), "{,z;c,d}"},
      {"PASTETABLE(t,1000,1,v)", Call(TabToTab, {kT, "1000", "1", "v"}), "ERROR"},
      {"PASTETABLE(t,1,100000,v)", Call(TabToTab, {kT, "1", "100000", "v"}), "ERROR"},
      {"PASTETABLE(t,0,1,v)", Call(TabToTab, {kT, "0", "1", "v"}), "ERROR"},
  };
  Check(cases, std::size(cases));
}

// Joining therefore does not skip an empty operand: APPEND of two gives two empty rows. DELROW of
// row 2 lies beyond the height and changes nothing.
TEST(TableBuiltins, EmptyValue) {
  // The empty text is a 1 x 1 table whose cell is empty.
  const Case cases[] = {
      {"ROWS", Call(NumRows, {""}), "1"},
      {"ITEMS", Call(NumItems, {""}), "1"},
      {"GETITEM", Call(GetItem, {"", "1", "1"}), ""},
      {"GETTABLE", Call(SubTable, {"", "1", "2", "1", "1"}), "{,}"},
      {"GETCOL", Call(Column, {"", "1"}), ""},
      {"DELCOLS", Call(DelCols, {"", "1", "1"}), ""},
      {"DELROW", Call(DelRow, {"", "2"}), ""},
      {"INSCOLS", Call(InsCols, {"", "1", "1"}), "{,}"},
      {"INSROWS", Call(InsRows, {"", "3", "1"}), "{;;}"},
      {"INSINDEXCOL", Call(InsIdxCl, {"", "1"}), "{1,}"},
      {"FILLROW", Call(FillRow, {"", "1", "x"}), "x"},
      {"MERGE", Call(Merge, {"", ""}), "{,}"},
      {"APPEND", Call(Append, {"", ""}), "{;}"},
      {"PASTETABLE", Call(TabToTab, {"", "2", "1", ""}), "{,}"},
      {"SWITCHROWS", Call(SwchRows, {"", "1", "2"}), "{;}"},
      {"REVERSEROWS", Call(TabFlipV, {""}), ""},
  };
  Check(cases, std::size(cases));
}

// Goes up to 1000 columns and 100000 rows from both sides. Answers that are the argument itself
// are kept as plain pointers, and new ones, such as "ERROR", get a Value of their own.
TEST(TableBuiltins, SizeLimits) {
  Value t = Make(kT);
  Value v = Make("v");
  Value wide = Sized(1000, 2);
  Value c999 = Make("999"), c1000 = Make("1000"), one = Make("1"), two = Make("2");

  Value pasted(TabToTab(t.get(), c999.get(), one.get(), v.get()));
  EXPECT_EQ(Shape(pasted.get()), "999x2");
  EXPECT_EQ(pasted->cell(998, 0), "v");
  EXPECT_EQ(pasted.get(), t.get());  // the unheld table itself was the work value
  // pasted and t now point to the same table, so t has to let go, or it would be freed twice.
  t.release();
  EXPECT_EQ(v->first(), "");  // and the unheld source gave up its cells

  // Inserting into a table of 1,000 columns would pass the limit.
  Value index(InsIdxCl(wide.get(), one.get()));
  EXPECT_EQ(Show(index.get()), "ERROR");
  // v was emptied above, which does not matter here: the call has to fail on the width, whatever
  // the value is.
  Value filled(InsFllCl(wide.get(), c1000.get(), v.get()));
  EXPECT_EQ(Show(filled.get()), "ERROR");
  Value cols(InsCols(wide.get(), one.get(), one.get()));
  EXPECT_EQ(Show(cols.get()), "ERROR");
  // Three refused insertions in a row must leave the shared table at its full size.
  EXPECT_EQ(Shape(wide.get()), "1000x2");

  Value narrow = Sized(999, 1);
  // 999 + 1 reaches the limit exactly and passes. The result is narrow itself, so it must not get
  // a second owner.
  Data* widened = InsIdxCl(narrow.get(), c1000.get());
  EXPECT_EQ(widened, narrow.get());
  EXPECT_EQ(Shape(widened), "1000x1");
  // Cells are counted from 0 here, so 999 is the thousandth column.
  EXPECT_EQ(widened->cell(999, 0), "1");

  // INSCOLS counts col + n when col lies beyond the width, else width + n.
  Value three = Sized(3, 1);
  // 998 + 2 = 1000 is accepted. Three columns are padded to 997 and two are added, which makes
  // 999, one less than the sum that is tested.
  Value c998 = Make("998");
  Data* inserted = InsCols(three.get(), c998.get(), two.get());
  EXPECT_EQ(Shape(inserted), "999x1");
  Value three_again = Sized(3, 1);
  // 999 + 2 = 1001 is past the limit. A fresh table is used because the call above has widened the
  // other one.
  Value beyond(InsCols(three_again.get(), c999.get(), two.get()));
  EXPECT_EQ(Show(beyond.get()), "ERROR");

  // Each table is within the limit alone; together they would have 120000 rows.
  Value tall = Sized(1, 60000), tall2 = Sized(1, 60000);
  Value appended(Append(tall.get(), tall2.get()));
  EXPECT_EQ(Show(appended.get()), "ERROR");
  Value full = Sized(1, 100000);
  Value too_many(InsRows(full.get(), one.get(), one.get()));
  EXPECT_EQ(Show(too_many.get()), "ERROR");
  // 600 + 401 = 1001, one column too many.
  Value half = Sized(600, 1), half2 = Sized(401, 1);
  Value merged(Merge(half.get(), half2.get()));
  EXPECT_EQ(Show(merged.get()), "ERROR");

  Value row100000 = Make("100000"), cell = Make("v");
  // The same object is both table and value, so its text has to outlast the growth of the table to
  // 100000 rows and still arrive in the last one.
  Data* grown = PutItem(cell.get(), one.get(), row100000.get(), cell.get());
  EXPECT_EQ(Shape(grown), "1x100000");
  EXPECT_EQ(grown->cell(0, 99999), "v");
}

TEST(TableBuiltins, WorkValue) {
  // A table a variable owns is never changed: the built-in works on a copy.
  Value owned = Make(kT);
  // A nonzero variablepointer marks the table as belonging to a variable.
  owned->variablepointer = 1;
  Value col = Make("1"), x = Make("x");
  // Since the work is done on a copy, the result is a new object and needs its own holder.
  Value changed(PutItem(owned.get(), col.get(), col.get(), x.get()));
  EXPECT_NE(changed.get(), owned.get());
  EXPECT_EQ(Show(changed.get()), "{x,b;c,d}");
  EXPECT_EQ(Show(owned.get()), kT);

  Value held = Make(kT);
  // A nonzero temporarycounter protects a table in the same way, even when no variable owns it.
  held->temporarycounter = 1;
  Value flipped(TabFlipH(held.get()));
  EXPECT_NE(flipped.get(), held.get());
  EXPECT_EQ(Show(held.get()), kT);

  // A temporary is changed in place and returned.
  Value temp = Make(kT);
  // result is temp itself, so it stays a plain pointer and temp remains the only owner.
  Data* result = TabFlipH(temp.get());
  EXPECT_EQ(result, temp.get());
  EXPECT_EQ(Show(temp.get()), "{b,a;d,c}");

  // A failed call leaves the temporary as it was.
  Value bad = Make("0");
  // Index 0 is refused before the first cell is touched; the table still shows the reversed
  // columns from the call above.
  Value error(DelCols(temp.get(), bad.get(), bad.get()));
  EXPECT_EQ(Show(error.get()), "ERROR");
  EXPECT_EQ(Show(temp.get()), "{b,a;d,c}");

  // Appending a table held elsewhere copies it; appending a value to itself doubles it.
  Value source = Make("{1,2}");
  // Unlike the unheld source in SizeLimits, which gave up its cells, this one must keep them.
  source->variablepointer = 1;
  Value target = Make("{a,b}");
  Data* appended = Append(target.get(), source.get());
  EXPECT_EQ(appended, target.get());
  EXPECT_EQ(Show(appended), "{a,b;1,2}");
  EXPECT_EQ(Show(source.get()), "{1,2}");
  // Source and target are one object here, so the two rows being copied must stay readable while
  // the table grows to four.
  Data* doubled = Append(target.get(), target.get());
  EXPECT_EQ(Show(doubled), "{a,b;1,2;a,b;1,2}");
}

// Several cases have two faults to pin the order of the checks. A table as an index comes first,
// then a table as the value, then texts that are no number, then numbers past 1e13, then values
// that are not positive integers, and last the limits of 1000 and 100000. Within a step the column
// precedes the row, but a step covers both before the next begins: column 1001 with row -1 reports
// the row.
TEST(PutItemDirectDeathTest, BadIndicesEndTheRun) {
  struct Case {
    const char* col;
    const char* row;
    const char* value;
    std::string message;
  };
  // An index past 1e13 is quoted as its text, while the later checks print the number with six
  // decimals. 3000000000 counts as no positive integer because it is outside the int range.
  const Case cases[] = {
      {"{1,2}", "1", "v", "Cannot Use a Table As An Index to NAME"},
      {"1", "{1;2}", "{a,b}", "Cannot Use a Table As An Index to NAME"},
      {"1", "1", "{a,b}", "Cannot Put a Table into NAME"},
      {"x", "1", "v", "Index x to Variable Name NAME is Invalid - PutItemDirect whichcolumn->holds.text[0]"},
      {"1", "y", "v", "Index y to Variable Name NAME is Invalid - PutItemDirect whichrow->holds.text[0]"},
      {"20000000000000", "y", "v", "Index y to Variable Name NAME is Invalid - PutItemDirect whichrow->holds.text[0]"},
      {"20000000000000", "0", "v", "Index 20000000000000 to Variable Name NAME is Too Big"},
      {"1", "10000000000001", "v", "Index 10000000000001 to Variable Name NAME is Too Big"},
      {"0", "1", "v", "Index 0.000000 to Variable Name NAME is not a positive integer"},
      {"1", "2.5", "v", "Index 2.500000 to Variable Name NAME is not a positive integer"},
      {"3000000000", "1", "v", "Index 3000000000.000000 to Variable Name NAME is not a positive integer"},
      {"1001", "-1", "v", "Index -1.000000 to Variable Name NAME is not a positive integer"},
      {"1001", "1", "v", "Index 1001.000000 to Variable Name NAME is Too Big"},
      {"1", "100001", "v", "Index 100001.000000 to Variable Name NAME is Too Big"},
  };
  for (const Case& c : cases) {
    Value col = Make(c.col), row = Make(c.row), value = Make(c.value);
    int column = 0, line = 0;
    // The run ends in the child process, so the loop carries on with the next case here.
    EXPECT_FATAL(PutItemDirectIndices("NAME", col.get(), row.get(), value.get(), &column, &line), c.message)
        << c.col << ", " << c.row;
  }
  Value zero = Make("0"), one = Make("1"), value = Make("v");
  int column = 0, line = 0;
  // A name that begins with @ appears in the message just as it was passed.
  EXPECT_FATAL(PutItemDirectIndices("@PTR", zero.get(), one.get(), value.get(), &column, &line),
               "Index 0.000000 to Variable Name @PTR is not a positive integer");
}

TEST(PutItemDirect, GoodIndices) {
  // Plain whole numbers up to the limits, and texts that only read as such.
  for (const char* text : {"100000", " 100000.0 "}) {
    // "{v}" is a table of one cell and counts as a plain value, unlike "{a,b}" above.
    Value col = Make("1000"), row = Make(text), value = Make("{v}");
    // Reset for each text, so a result of the first pass cannot satisfy the second.
    int column = 0, line = 0;
    PutItemDirectIndices("NAME", col.get(), row.get(), value.get(), &column, &line);
    EXPECT_EQ(column, 1000) << text;
    EXPECT_EQ(line, 100000) << text;
  }
}

TEST(PutItemDirect, StoresIntoTheVariable) {
  // Gives the stored variable a table to live in. The run is shared with other tests, so the
  // tables are freed again at the end.
  PushVariableTable(CurrentRun().vars);
  Value col = Make("3"), row = Make("2"), value = Make("{v,w}"), one = Make("1");
  Value first = Make("v");
  PutItemDirect(CurrentRun().vars, "grid", one.get(), one.get(), first.get());
  // "grid" and "GRID" name the same variable. The first store leaves a single cell, and this one
  // enlarges it to three columns and two rows, keeping the first "v". Using the same value twice
  // works only if the first store did not empty it.
  PutItemDirect(CurrentRun().vars, "GRID", col.get(), row.get(), first.get());
  Data* grid = GetData(CurrentRun().vars, "GRID");
  EXPECT_EQ(Show(grid), "{v,,;,,v}");
  EXPECT_EQ(Show(first.get()), "v");  // the value is copied, not taken
  DataFreeIfNecessary(grid);
  FreeAllVariableTables(CurrentRun().vars);
}
