/*
 * Runs each search in its column form and its row form and compares both with one expected answer.
 * The column form picks rows by testing the cell in the given column; the row form does the same
 * on the transposed table, so its answer must be the transposed column answer. The remaining tests
 * cover index limits, the value list of one row form, empty first matches and the table staying
 * unchanged. Searches return a new value that the test must free.
 */
#include "library/table_search.h"

#include <gtest/gtest.h>

#include "tests/library/table_fixture.h"

namespace {

using Search = Data* (*)(const Data*, const Data*, const Data*);

// Swaps rows and columns into a new value that the caller frees. The result is t->rows wide, so
// the cell at column c, row r lands at index c * t->rows + r. For a table 2 wide and 3 high, the
// cell at column 1, row 0 goes to index 3.
Data* Transpose(const Data* t) {
  Data* result = DataCreateText();
  DataSetRowsAndColsText(result, t->rows, t->cols);
  for (int r = 0; r < t->rows; ++r)
    for (int c = 0; c < t->cols; ++c) result->text[static_cast<std::size_t>(c) * t->rows + r] = t->cell(c, r);
  return result;
}

// One search in both forms with shared arguments. The index names a column for the column form and
// a row for the row form; the value may be a list with one entry per row.
struct SearchCase {
  Search column;
  Search row;
  const char* index;
  const char* value;
  const char* expected;  // the column form's rows
};

// Every form on one table; the row form runs on the table transposed and must give the
// column form's answer transposed.
TEST(TableSearch, EveryForm) {
  // The first column mixes letter cases and has one empty key, in the row "|x". That row shows up
  // wherever the empty cell counts as contained in the value or as sorting before it.
  const char* table = "apple|10;Banana|9;cherry|100;|x;APPLE|-3";
  const SearchCase cases[] = {
      {CSrhExct, RSrhExct, "1", "apple", "apple|10;APPLE|-3"},
      {CSrhNExt, RSrhNExt, "1", "apple", "Banana|9;cherry|100;|x"},
      {CSrhAny, RSrhAny, "1", "AN", "Banana|9"},
      {CSrhNAny, RSrhNAny, "1", "p", "Banana|9;cherry|100;|x"},
      {CSrhSub, RSrhSub, "1", "ap", "apple|10;APPLE|-3"},
      {CSrhNSub, RSrhNSub, "1", "ap", "Banana|9;cherry|100;|x"},
      {CSrhEnd, RSrhEnd, "1", "LE", "apple|10;APPLE|-3"},
      {CSrhNEnd, RSrhNEnd, "1", "le", "Banana|9;cherry|100;|x"},
      {CSrhGE, RSrhGE, "1", "b", "Banana|9;cherry|100"},
      {CSrhGT, RSrhGT, "1", "banana", "cherry|100"},
      {CSrhLE, RSrhLE, "1", "banana", "apple|10;Banana|9;|x;APPLE|-3"},
      {CSrhLT, RSrhLT, "1", "banana", "apple|10;|x;APPLE|-3"},
      {CSrhIn, RSrhIn, "1", "pineapple", "apple|10;|x;APPLE|-3"},
      {CSrhNIn, RSrhNIn, "1", "pineapple", "Banana|9;cherry|100"},
      {CSrhInSub, RSrhInSub, "1", "Cherry pie", "cherry|100;|x"},
      {CSrhNInSub, RSrhNInSub, "1", "cherry pie", "apple|10;Banana|9;APPLE|-3"},
      {CSrhInEnd, RSrhInEnd, "1", "crab apple", "apple|10;|x;APPLE|-3"},
      {CSrhNInEnd, RSrhNInEnd, "1", "crab apple", "Banana|9;cherry|100"},
      {CSrhNEq, RSrhNEq, "2", "10.0", "apple|10"},
      {CSrhNNEq, RSrhNNEq, "2", "10", "Banana|9;cherry|100;APPLE|-3"},
      {CSrhNGE, RSrhNGE, "2", "10", "apple|10;cherry|100"},
      {CSrhNGT, RSrhNGT, "2", "9", "apple|10;cherry|100"},
      {CSrhNLE, RSrhNLE, "2", " 9 ", "Banana|9;APPLE|-3"},
      {CSrhNLT, RSrhNLT, "2", "9", "APPLE|-3"},
      {CSrhExct, RSrhExct, "1", "kiwi", ""},
      // Lists: any value of the list, or none of them.
      {CSrhExct, RSrhExct, "1", "apple;CHERRY", "apple|10;cherry|100;APPLE|-3"},
      {CSrhNExt, RSrhNExt, "1", "apple;CHERRY", "Banana|9;|x"},
      {CSrhSub, RSrhSub, "1", "b|ignored;c", "Banana|9;cherry|100"},
      {CSrhNEnd, RSrhNEnd, "1", "e;y", "Banana|9;|x"},
      {CSrhExct, RSrhExct, "1", "apple|cherry", "apple|10;APPLE|-3"},  // one row: its first cell
      // Beyond the table: one test of the empty cell decides.
      {CSrhExct, RSrhExct, "9", "", "apple|10;Banana|9;cherry|100;|x;APPLE|-3"},
      {CSrhExct, RSrhExct, "9", "x", ""},
      {CSrhAny, RSrhAny, "9", "", "apple|10;Banana|9;cherry|100;|x;APPLE|-3"},
      {CSrhIn, RSrhIn, "9", "abc", "apple|10;Banana|9;cherry|100;|x;APPLE|-3"},
      {CSrhNGT, RSrhNGT, "9", "5", ""},
      // Refusals.
      {CSrhGE, RSrhGT, "1", "a;b", "ERROR"},
      {CSrhIn, RSrhIn, "1", "a;b", "ERROR"},
      {CSrhNEq, RSrhNEq, "2", "x", "ERROR"},
      {CSrhNEq, RSrhNEq, "2", "1;2", "ERROR"},
      {CSrhExct, RSrhExct, "0", "a", "ERROR"},
      {CSrhExct, RSrhExct, "1|2", "a", "ERROR"},
      {CSrhExct, RSrhExct, "-1", "a", "ERROR"},
      {CSrhExct, RSrhExct, "2.5", "a", "ERROR"},
  };
  Value t = T(table);
  Value transposed(Transpose(t.get()));
  for (const SearchCase& c : cases) {
    Value index = T(c.index), value = T(c.value);
    Value by_column(c.column(t.get(), index.get(), value.get()));
    // Show frees what it is given, so it gets a copy; by_column is still needed to build the
    // expected row answer.
    EXPECT_EQ(Show(DataCopy(by_column.get())), c.expected) << c.index << " " << c.value;
    Value by_row(c.row(transposed.get(), index.get(), value.get()));
    // An error is copied as it is, because Transpose would turn it into an ordinary text table.
    // Other answers are transposed, so "Banana|9" is expected from the row form as two rows of one
    // column.
    Value expected(DataIsError(by_column.get()) ? DataCopy(by_column.get()) : Transpose(by_column.get()));
    EXPECT_EQ(Shape(DataCopy(by_row.get())), Shape(DataCopy(expected.get())))
        << "row form " << c.index << " " << c.value;
  }
}

// The first row holds b, d and a. Only d is at or after c, and none reaches z, so one column
// remains. The column form refuses the same list.
TEST(TableSearch, GreaterOrEqualByRowTakesAList) {
  // Every cell that is at or after any value of the list.
  EXPECT_EQ(Show(RSrhGE(T("b|d|a").get(), T("1").get(), T("c;z").get())), "d");
  EXPECT_EQ(Show(CSrhGE(T("b;d;a").get(), T("1").get(), T("c;z").get())), "ERROR");
}

// An index within the limit but outside the table reads as an empty cell, which equals the empty
// search value, so the whole table comes back. One step further is refused: 1001 for columns,
// 100001 for rows.
TEST(TableSearch, IndexLimits) {
  Value t = T("a|b");
  EXPECT_EQ(Show(CSrhExct(t.get(), T("1000").get(), T("").get())), "a|b");
  EXPECT_EQ(Show(CSrhExct(t.get(), T("1001").get(), T("").get())), "ERROR");
  EXPECT_EQ(Show(RSrhExct(t.get(), T("100000").get(), T("").get())), "a|b");
  EXPECT_EQ(Show(RSrhExct(t.get(), T("100001").get(), T("").get())), "ERROR");
}

// In ";a;;b" the rows that differ from "a" are empty, empty and b. The result still looks like
// empty text after the first two, so b takes their place and one row remains instead of three.
TEST(TableSearch, AnEmptyFirstMatchOfAOneCellWideTableIsReplaced) {
  // Empty text and one empty row are the same value, so the next match takes its place.
  EXPECT_EQ(Shape(CSrhNExt(T(";a;;b").get(), T("1").get(), T("a").get())), "1x1:b");
  EXPECT_EQ(Shape(CSrhNExt(T("a;;").get(), T("1").get(), T("a").get())), "1x1:");
  // Here b is already in the result when the empty row matches, so that row is appended and kept.
  EXPECT_EQ(Shape(CSrhNExt(T("b;;c").get(), T("1").get(), T("a").get())), "1x3:b;;c");
  EXPECT_EQ(Shape(RSrhNExt(T("|a||b").get(), T("1").get(), T("a").get())), "1x1:b");
  // With two columns an empty row differs in shape from empty text, so it survives as a match.
  EXPECT_EQ(Shape(CSrhNExt(T("|;a|1").get(), T("1").get(), T("a").get())), "2x1:|");
}

TEST(TableSearch, TheTableIsNotChanged) {
  Value t = T("a;b");
  // This search matches everything, and Show then frees the result. The result must therefore be a
  // separate copy even when no row is dropped, or the table would be freed while t still owns it.
  EXPECT_EQ(Show(CSrhExct(t.get(), T("5").get(), T("").get())), "a;b");
  EXPECT_EQ(Show(CSrhExct(t.get(), T("1").get(), T("B").get())), "b");
  EXPECT_EQ(Show(DataCopy(t.get())), "a;b");
}

}  // namespace
