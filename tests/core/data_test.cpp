/*
 * Exercises the table type through its free functions: storing and reading cells, reshaping,
 * reading numbers, ownership and the arithmetic over cells. Most tests build a small table, apply
 * one operation and compare the column count, the row count and the cell vector, which holds the
 * cells row by row. Larger groups are case lists run by one loop, so a new case is one more entry.
 * Operations expected to end the process run in a child, whose exit code and output are then
 * compared.
 */
#include "core/data.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/number_model.h"
#include "tests/support/child_run.h"

namespace {

// A table from rows of cells.
Data* Table(std::initializer_list<std::vector<std::string>> rows) {
  Data* t = DataCreateText();
  int r = 0;
  for (const auto& row : rows) {
    // The table grows as cells are put, so its width is that of the longest row, and places a
    // shorter row does not reach stay empty.
    for (int c = 0; c < static_cast<int>(row.size()); ++c) DataPutIndex(t, c, r, row[c]);
    ++r;
  }
  return t;
}

std::vector<std::string> Cells(const Data* t) { return t->text; }

}  // namespace

TEST(Data, StoringOutsideGrowsAndKeepsCells) {
  Data* t = DataCreateString("a");
  // Positions here count from 0, column first, so column 4 and row 2 make a table of 5 columns and
  // 3 rows. The row width changes, so "a" has to keep its place while the cells are laid out anew.
  DataPutIndex(t, 4, 2, "x");
  EXPECT_EQ(t->cols, 5);
  EXPECT_EQ(t->rows, 3);
  EXPECT_EQ(DataGetIndex(t, 0, 0), "a");
  EXPECT_EQ(DataGetIndex(t, 4, 2), "x");
  EXPECT_EQ(DataGetIndex(t, 1, 1), "");
  // Reading outside gives empty text and must not grow the table, and neither may a store at a
  // negative position; the sizes checked below cover both.
  EXPECT_EQ(DataGetIndex(t, 9, 9), "");
  DataPutIndex(t, -1, 0, "never");
  DataPutIndex(t, 0, -3, "never");
  EXPECT_EQ(t->cols, 5);
  EXPECT_EQ(t->rows, 3);
  DataMakeRowsAndCols(t, 2, 2);  // smaller: nothing changes
  EXPECT_EQ(t->cols, 5);
  DataMakeRowsAndCols(t, 5, 4);  // rows only
  EXPECT_EQ(t->rows, 4);
  EXPECT_EQ(DataGetIndex(t, 4, 2), "x");
  DataFree(t);
}

// A cell's own text, short or long, may be stored into the same table, in place and where the
// table grows (growing moves the cells).
TEST(Data, StoringACellOfTheSameTable) {
  const std::string longer = "a text longer than a string keeps in itself";
  Data* t = Table({{"b", longer}});
  // The table starts as "b" and the long text. The first store copies the long text over "b", the
  // second stores a cell onto itself, and after the third the cells are the long text and "b".
  DataPutIndex(t, 0, 0, t->text[1]);
  DataPutIndex(t, 1, 0, t->text[1]);
  DataPutIndex(t, 1, 0, "b");
  // Column 2 does not exist yet, so the table grows while the argument is one of its own cells.
  // The store after it grows the table to 41 rows in the same way. A short text sits inside the
  // string object itself, so it moves along with its cell.
  DataPutIndex(t, 2, 0, t->text[1]);
  DataPutIndex(t, 2, 40, t->text[2]);
  EXPECT_EQ(Cells(t).size(), 3u * 41u);
  EXPECT_EQ(DataGetIndex(t, 0, 0), longer);
  EXPECT_EQ(DataGetIndex(t, 1, 0), "b");
  EXPECT_EQ(DataGetIndex(t, 2, 0), "b");
  EXPECT_EQ(DataGetIndex(t, 2, 40), "b");
  DataFree(t);
}

TEST(Data, SettersStoreNullForEmptyText) {
  Data* t = Table({{"a", "b"}, {"c", "d"}});
  DataSet(t, "");
  EXPECT_EQ(DataIsEmpty(t), 1);
  DataSet(t, "x");
  EXPECT_EQ(DataIsEmpty(t), 0);
  EXPECT_EQ(DataIsError(t), 0);
  // The error mark is matched by case: lower-case text is an ordinary value.
  DataSet(t, "error");
  EXPECT_EQ(DataIsError(t), 0);
  DataSet(t, "ERROR");
  EXPECT_EQ(DataIsError(t), 1);
  DataFree(t);
}

TEST(Data, ShapeOperations) {
  struct Case {
    const char* name;
    // The operations have different parameters, so each case wraps its call in a lambda without
    // captures, which converts to this plain function pointer.
    void (*op)(Data*);
    int cols, rows;
    std::vector<std::string> cells;
  };
  // Positions in these operations count from 1 and ranges include both ends. An end beyond the
  // table is cut back: rows 2 to 99 of 3 leave row 1. Deleting every row leaves one empty cell,
  // not a table without cells. Inserting 2 columns at 7 first fills up to column 6 and so gives 8.
  // Writing the table into itself at column 2, row 3 gives 2+2-1 = 3 columns and 3+3-1 = 5 rows;
  // the last cell is still "f", although the old "f" was overwritten by "a", so the source counts
  // as it was before the call.
  const Case cases[] = {
      {"delete rows 2..99", [](Data* t) { DataDeleteRows(t, 2, 99); }, 2, 1, {"a", "b"}},
      {"delete every row", [](Data* t) { DataDeleteRows(t, 1, 3); }, 1, 1, {""}},
      {"delete rows beyond", [](Data* t) { DataDeleteRows(t, 4, 5); }, 2, 3, {"a", "b", "c", "d", "e", "f"}},
      {"delete column 1", [](Data* t) { DataDeleteColumns(t, 1, 1); }, 1, 3, {"b", "d", "f"}},
      {"sub table",
       [](Data* t) {
         // Columns 2 to 9 are cut back to column 2, and rows 2 to 3 give "d" and "f". The cells
         // and both sizes are swapped together, since they must agree, and the old cells are then
         // freed with the sub table.
         Data* sub = DataToSubDataNew(t, 2, 9, 2, 3);
         std::swap(t->text, sub->text);
         std::swap(t->cols, sub->cols);
         std::swap(t->rows, sub->rows);
         DataFree(sub);
       },
       1,
       2,
       {"d", "f"}},
      {"insert column 2",
       [](Data* t) { DataInsertColumns(t, 2, 1); },
       3,
       3,
       {"a", "", "b", "c", "", "d", "e", "", "f"}},
      {"insert columns far", [](Data* t) { DataInsertColumns(t, 7, 2); }, 8, 3, {"a", "b", "", "", "", "", "", "",
                                                                                 "c", "d", "", "", "", "", "", "",
                                                                                 "e", "f", "", "", "", "", "", ""}},
      {"insert row 1", [](Data* t) { DataInsertRows(t, 1, 1); }, 2, 4, {"", "", "a", "b", "c", "d", "e", "f"}},
      {"value into column 3",
       [](Data* t) { DataInsertValueIntoColumn(t, 3, "v"); },
       3,
       3,
       {"a", "b", "v", "c", "d", "v", "e", "f", "v"}},
      {"index into column 1", [](Data* t) { DataInsertIndexIntoColumn(t, 1); }, 2, 3, {"1", "b", "2", "d", "3", "f"}},
      {"flip rows", [](Data* t) { DataFlipRows(t, 1, 3); }, 2, 3, {"e", "f", "c", "d", "a", "b"}},
      {"flip columns", [](Data* t) { DataFlipColumns(t, 1, 2); }, 2, 3, {"b", "a", "d", "c", "f", "e"}},
      {"flip items grows",
       [](Data* t) { DataFlipItems(t, 1, 1, 3, 1); },
       3,
       3,
       {"", "b", "a", "c", "d", "", "e", "f", ""}},
      {"write into itself",
       [](Data* t) { DataWriteDataIntoData(t, 2, 3, t); },
       3,
       5,
       {"a", "b", "", "c", "d", "", "e", "a", "b", "", "c", "d", "", "e", "f"}},
      {"write at a negative place",
       [](Data* t) { DataWriteDataIntoData(t, -1, 1, t); },
       2,
       3,
       {"a", "b", "c", "d", "e", "f"}},
  };
  for (const Case& c : cases) {
    Data* t = Table({{"a", "b"}, {"c", "d"}, {"e", "f"}});
    c.op(t);
    EXPECT_EQ(t->cols, c.cols) << c.name;
    EXPECT_EQ(t->rows, c.rows) << c.name;
    EXPECT_EQ(Cells(t), c.cells) << c.name;
    DataFree(t);
  }
}

TEST(Data, NewFormsLeaveTheSourceAlone) {
  Data* t = Table({{"a", "b"}, {"c", "d"}});
  // The result is a table of its own, which the caller frees apart from the source.
  Data* sub = DataToSubDataNew(t, 2, 2, 1, 2);
  EXPECT_EQ(Cells(sub), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(Cells(t), (std::vector<std::string>{"a", "b", "c", "d"}));
  for (Data* d : {sub, t}) DataFree(d);
}

TEST(Data, WriteDataIntoDataMovesTheCells) {
  Data* t = Table({{"a"}});
  Data* u = Table({{"x", "y"}});
  // Column 2, row 2 counted from 1 is where "x" lands, so the 1 by 1 target grows to 3 columns and
  // 2 rows.
  DataWriteDataIntoData(t, 2, 2, u);
  EXPECT_EQ(t->cols, 3);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(Cells(t), (std::vector<std::string>{"a", "", "", "", "x", "y"}));
  EXPECT_EQ(u->cols, 2);
  // The source keeps its size, but its cells are left empty because their texts were moved out.
  EXPECT_EQ(Cells(u), (std::vector<std::string>{"", ""}));
  DataFree(t);
  DataFree(u);
}

// A number read from the first cell is kept only while the cell keeps its text: every way of
// writing the cell in place, of the same length or not, reads back as the new text.
TEST(Data, NumberReadAgainAfterTheCellIsWritten) {
  struct Case {
    const char* name;
    const char* before;
    void (*write)(Data*);
    int code;
    double value;
  };
  // "1.25" becoming "3.75" keeps both the length and, as a short string, the place of its
  // characters, so only a comparison of the text itself can notice the change. A code of -1 means
  // the text is not a number; a leading blank is allowed, as " 7.5" shows.
  const Case cases[] = {
      {"cell assigned, same length", "1.25", [](Data* d) { d->text[0] = "3.75"; }, kParseOk, 3.75},
      {"cell grown in place", "0.5", [](Data* d) { d->text[0] += "5"; }, kParseOk, 0.55},
      {"one character changed", " 2.5", [](Data* d) { d->text[0][1] = '7'; }, kParseOk, 7.5},
      {"no longer a number", "0.5", [](Data* d) { d->text[0] = "0.x"; }, -1, 0},
      {"now a number", "1.x", [](Data* d) { d->text[0] = "1.5"; }, kParseOk, 1.5},
      {"now too big", "1.5", [](Data* d) { d->text[0] = "20000000000000.5"; }, kParseTooBig, 0},
      {"set whole", "0.25", [](Data* d) { DataSet(d, "0.75"); }, kParseOk, 0.75},
      {"put into the first cell", "0.25", [](Data* d) { DataPutIndex(d, 0, 0, "-0.5"); }, kParseOk, -0.5},
      {"swapped with another cell", "0.25",
       [](Data* d) {
         // The put counts from 0 and the flip from 1: "9.5" goes into the second cell and is then
         // swapped into the first.
         DataPutIndex(d, 1, 0, "9.5");
         DataFlipItems(d, 1, 1, 2, 1);
       },
       kParseOk, 9.5},
      {"set to a number", "0.25", [](Data* d) { DataSetNumber(d, 0.125); }, kParseOk, 0.125},
      {"emptied", "0.25", [](Data* d) { d->text[0].clear(); }, -1, 0},
  };
  for (const Case& c : cases) {
    Data* d = DataCreateString(c.before);
    // The copy is taken before any number is read and before the write, so a change to the
    // original must not reach it.
    Data* copy = DataCopy(d);
    double value = -1;
    ASSERT_EQ(DataReadNumber(d, &value), ReadNumberText(c.before, &value)) << c.name;
    DataReadNumber(d, &value);  // read twice: the second answer is the one kept
    c.write(d);
    // The value is cleared so that a result left from the earlier reads cannot pass for the new
    // one.
    value = 0;
    EXPECT_EQ(DataReadNumber(d, &value), c.code) << c.name;
    if (c.code == kParseOk) { EXPECT_EQ(value, c.value) << c.name; }
    // The copy made before keeps its own text and answer.
    EXPECT_EQ(DataReadNumber(copy, &value), ReadNumberText(c.before, &value)) << c.name;
    DataFree(copy);
    DataFree(d);
  }
}

TEST(Data, OwnershipRules) {
  // A value a variable holds is never freed by an expression's release.
  Data* owned = DataCreateString("kept");
  // From here a variable holds the value, so neither the release of an expression's value nor the
  // end of a temporary hold may free it.
  DataSetVarPointer(owned);
  DataFreeIfNecessary(owned);
  DataSetTempPointer(owned);
  DataUnsetTempPointer(owned);
  EXPECT_EQ(owned->first(), "kept");
  EXPECT_EQ(DataIsLocked(owned), 1);
  // A hold keeps a value alive after its variable lets go of it.
  DataSetTempPointer(owned);
  // The temporary hold is now the last claim on the value, so it must still be readable on the
  // next line. Ending that hold frees it, which is why no DataFree follows.
  DataUnsetVarPointer(owned);
  EXPECT_EQ(owned->first(), "kept");
  DataUnsetTempPointer(owned);  // freed here; ASan reports a second free
}

TEST(Data, OwnershipFaultsAreFatal) {
  struct Case {
    void (*body)();
    std::string message;
  };
  const Case cases[] = {
      {[] {
         // The variable's claim keeps the table alive after the first release, so the second one
         // finds a live table whose hold count is already zero. The expected message computes the
         // line of that second release as two above its own, so the distance between the two lines
         // must stay the same.
         Data* d = DataCreateText();
         DataSetTempPointer(d);
         DataSetVarPointer(d);
         DataUnsetTempPointer(d);
         DataUnsetTempPointer(d);  // the message names this line
       },
       std::string("Too Many Temporary Counter Frees - ") + __FILE__ + ":" + std::to_string(__LINE__ - 2)},
      {[] {
         Data* d = DataCreateText();
         DataSetVarPointer(d);
         DataSetVarPointer(d);
       },
       "Variable Pointer Is Being Set Twice In Data"},
      {[] {
         Data* d = DataCreateText();
         d->type = 7;
         DataFlush(d);
       },
       "Unknown Data Type 7 to DataFlush"},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      // The command line form gives plain text and exit code 1, which makes the whole output easy
      // to compare.
      RunErrors().doing_command_line = true;
      c.body();
    });
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_EQ(r.out, std::string("\nProblem Encountered:\n\n") + c.message + "\n\n");
  }
}

TEST(Data, OverLargeAllocationEndsTheRun) {
  ChildResult table = RunInChild([] {
    RunErrors().doing_command_line = true;
    Data* t = DataCreateText();
    DataMakeRowsAndCols(t, 1000, 100000);  // 100 million cells
  });
  EXPECT_EQ(table.exit_code, 1);
  // The byte count after the bracket depends on the size of a cell, so it is not compared.
  EXPECT_NE(table.out.find("Cannot malloc DataMakeRowsAndCols ("), std::string::npos) << table.out;
  ChildResult text = RunInChild([] {
    RunErrors().doing_command_line = true;
    // Ordinary C++ allocations obey the bound too: this asks for 300 * 1024 * 1024 = 314572800
    // characters. The size is printed only if the string could be made, so its absence from the
    // output shows that the run ended first.
    std::string s(300u * 1024u * 1024u, 'x');
    std::printf("%zu", s.size());
  });
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_EQ(text.out, "\nProblem Encountered:\n\nCannot malloc new (314572802)\n\n");
}

// The checks on the invariants the code states are live in the test build: a table that names
// more cells than it holds stops the process at its first access by position, before a cell
// outside its array is touched.
TEST(DataDeathTest, ATableShortOfItsCellsStopsTheProcess) {
#ifdef NDEBUG
  // Without the checks the store below would go outside the array, so the test cannot run in such
  // a build.
  GTEST_SKIP() << "this build compiles the invariant checks out";
#else
  Data* t = DataCreateText();
  t->cols = 2;
  t->rows = 2;  // four cells named, one held
  // Column 1, row 1 of a table 2 wide is cell 1*2+1 = 3, beyond the single cell held. The store
  // runs in a child process, so the table here is untouched.
  EXPECT_DEATH(DataPutIndex(t, 1, 1, "x"), "HoldsItsCells");
  DataFree(t);
#endif
}

TEST(DataAggregates, Codes) {
  struct Case {
    const char* name;
    // The code is 0 for a result, 1 when the result grows too big, 2 when a cell is too big and 3
    // when no cell is a number.
    int (*aggregate)(double*, const Data*);
    std::vector<std::string> cells;
    int code;
    double result;
  };
  // Numbers may reach 1e13 but not pass it: 9999999999999 + 1 is accepted, + 2 gives code 1, and a
  // cell of 10000000000001 gives code 2. Cells that are not numbers are skipped and not counted,
  // so the average of 1, 2, x and 6 is 9/3 = 3. With an even count the median is the upper of the
  // two middle values: 1, 2, 3, 4 gives 3.
  const Case cases[] = {
      {"max ties first", DataMax, {"3", "x", "3.0", "7", "7"}, 0, 7},
      {"max no number", DataMax, {"a", ""}, 3, 0},
      {"min", DataMin, {"4", "-2.5", " 9 "}, 0, -2.5},
      {"min too big", DataMin, {"1", "10000000000001"}, 2, 0},
      {"median even count", DataMed, {"4", "1", "3", "2"}, 0, 3},
      {"median equal keys", DataMed, {"5", "5", "5", "5", "5"}, 0, 5},
      {"median odd count", DataMed, {"9", "x", "1", "5"}, 0, 5},
      {"sum overflow", DataSum, {"9999999999999", "2"}, 1, 0},
      {"sum at the limit", DataSum, {"9999999999999", "1"}, 0, 1e13},
      {"sum too big cell", DataSum, {"10000000000001"}, 2, 0},
      {"sum of 1e13", DataSum, {"10000000000000"}, 0, 1e13},
      {"sum none", DataSum, {"", "abc"}, 3, 0},
      {"average", DataAve, {"1", "2", "x", "6"}, 0, 3},
      {"product", DataProd, {"2", "-3", "0.5"}, 0, -3},
      {"product overflow", DataProd, {"4000000", "3000000"}, 1, 0},
      {"sum of squares", DataSumSquares, {"3", "4"}, 0, 25},
      {"square overflow", DataSumSquares, {"4000000"}, 1, 0},
      {"first failing cell stops", DataMax, {"10000000000001", "abc", "5"}, 2, 0},
  };
  for (const Case& c : cases) {
    Data* t = DataCreateText();
    for (int i = 0; i < static_cast<int>(c.cells.size()); ++i) DataPutIndex(t, i, 0, c.cells[i]);
    // No case expects this value, so an aggregate that reports success without storing a result
    // fails the comparison.
    double result = -12345;
    EXPECT_EQ(c.aggregate(&result, t), c.code) << c.name;
    if (c.code == 0) { EXPECT_EQ(result, c.result) << c.name; }
    DataFree(t);
  }
}
