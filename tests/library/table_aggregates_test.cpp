#include "library/table_aggregates.h"

#include <gtest/gtest.h>

#include "tests/library/table_fixture.h"

namespace {

struct TableCase {
  Data* (*function)(const Data*);
  const char* table;
  const char* expected;
};

TEST(TableAggregates, WholeTable) {
  const TableCase cases[] = {
      {SumTable, "1|x;2|", "3"},
      {SumTable, "|;|", "ERROR"},                          // no numeric cell
      {SumTable, "", "ERROR"},                             // empty text
      {SumTable, "9000000000000;9000000000000", "ERROR"},  // the running sum passes 1e13
      {SumTable, "5|20000000000000", "ERROR"},             // a cell beyond the limit
      {SumTable, " 7 |-2.5", "4.5"},
      {ProdTab, "10000000|10000000", "ERROR"},
      {ProdTab, "2|x|-3", "-6"},
      {SSqr, "3|4|y", "25"},
      {SSqr, "4000000", "ERROR"},  // the square itself overflows
      {Med, "4;1;3;2", "3"},       // even count: the upper middle one
      {Med, "5|1|3", "3"},
      {Med, "x|7", "7"},
      {Ave, "1|2|3|4", "2.5"},
      {Max, "3|7|5", "7"},
      {Max, "-4|a|-9", "-4"},
      {Min, "3|7|-5|", "-5"},
      {Min, "abc", "ERROR"},
      {Max, "42", "42"},  // one-cell value
  };
  for (const TableCase& c : cases) EXPECT_EQ(Show(c.function(T(c.table).get())), c.expected) << c.table;
}

struct LineCase {
  Data* (*function)(const Data*, const Data*);
  const char* table;
  const char* index;
  const char* expected;
};

TEST(TableAggregates, ColumnsAndRows) {
  const char* t = "a|1|5;b|2|6;c||x";
  const LineCase cases[] = {
      {AveCol, t, "2", "1.5"},     {SumCol, t, "3", "11"},
      {SumCol, t, "4", "ERROR"},  // tested against the table's width, not 1000
      {SumCol, t, "1", "ERROR"},  // no numbers
      {SumCol, t, "0", "ERROR"},   {SumCol, t, "1.5", "ERROR"},
      {SumCol, t, "two", "ERROR"}, {SumCol, t, "1|2", "ERROR"},  // a table as index
      {MaxCol, t, "3", "6"},       {MinCol, t, "2", "1"},
      {MedCol, t, "3", "6"},       {ProdCol, t, "3", "30"},
      {SSqrCol, t, "2", "5"},      {SumRow, t, "1", "6"},
      {SumRow, t, "3", "ERROR"},  // "c", empty and "x"
      {SumRow, t, "4", "ERROR"},  // beyond the table's height
      {MaxRow, t, "2", "6"},       {MinRow, t, "2", "2"},
      {AveRow, t, "1", "3"},       {MedRow, t, "2", "6"},
      {ProdRow, t, "2", "12"},     {SSqrRow, t, "1", "26"},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(Show(c.function(T(c.table).get(), T(c.index).get())), c.expected) << c.index;
}

TEST(TableAggregates, CodesOfTheAggregates) {
  double result = 0;
  EXPECT_EQ(DataSum(&result, T("1|20000000000000|x").get()), 2);
  EXPECT_EQ(DataMed(&result, T("1|20000000000000").get()), 2);  // stops even after a number
  EXPECT_EQ(DataSum(&result, T("9000000000000|9000000000000").get()), 1);
  EXPECT_EQ(DataSum(&result, T("9999999999999|1").get()), 0);  // exactly the limit passes
  EXPECT_EQ(result, 1e13);
  EXPECT_EQ(DataMax(&result, T("a|").get()), 3);
  result = 99;
  EXPECT_EQ(DataMax(&result, T("").get()), 3);
  EXPECT_EQ(result, 99);  // nothing stored on failure
  EXPECT_EQ(DataMed(&result, T("9;2;7;1;5;3").get()), 0);
  EXPECT_EQ(result, 5);  // 1 2 3 5 7 9: position 3
}

}  // namespace
