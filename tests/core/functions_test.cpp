/*
 * Checks how functions are recorded and found again: FunctionCreate builds a Function from two
 * one-column name tables and a body, PutFunction stores it in the run's variable tables, and
 * GetFunction and IsFunction find it whatever the case of the name asked for. The tables belong to
 * the shared CurrentRun(), so the fixture pushes one scope before each test and frees all scopes
 * after it.
 */
#include "core/functions.h"

#include <gtest/gtest.h>

#include "core/data.h"
#include "core/variables.h"
#include "language/run.h"
#include "tests/support/expect_fatal.h"

namespace {

// A one-column name table as the grammar builds it.
Data* Names(std::initializer_list<const char*> names) {
  Data* table = DataCreateText();
  int row = 0;
  // DataPutIndex takes the column before the row, so the names run down column 0. The caller frees
  // the table.
  for (const char* name : names) DataPutIndex(table, 0, row++, name);
  return table;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { PushVariableTable(CurrentRun().vars); }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }
};

TEST_F(Registry, RecordKeepsNamesAsWrittenAndTheNameUpperCased) {
  Data* params = Names({"a", "Bb"});
  Data* locals = Names({"t"});
  Function* f = FunctionCreate("sum", params, locals, "RETURN a+Bb /RETURN");
  EXPECT_EQ(f->name, "SUM");
  EXPECT_EQ(f->paramlist, (std::vector<std::string>{"a", "Bb"}));
  EXPECT_EQ(f->locallist, (std::vector<std::string>{"t"}));
  EXPECT_EQ(f->code, "RETURN a+Bb /RETURN");
  PutFunction(CurrentRun().vars, f);
  PushVariableTable(CurrentRun().vars);  // functions live in the global scope, whatever the innermost is
  EXPECT_EQ(GetFunction(CurrentRun().vars, "Sum"), f);
  Data* name = DataCreateString("sUM");
  Data* answer = IsFunction(CurrentRun().vars, name);
  EXPECT_EQ(answer->first(), "TRUE");
  DataFree(answer);
  DataSet(name, "other");
  answer = IsFunction(CurrentRun().vars, name);
  EXPECT_EQ(answer->first(), "FALSE");
  for (Data* d : {answer, name, params, locals}) DataFree(d);
}

TEST_F(Registry, EmptyListsCountAsNoNames) {
  Data* empty = DataCreateText();
  Function* f = FunctionCreate("f", empty, nullptr, "");
  EXPECT_EQ(f->paramnum(), 0);
  EXPECT_EQ(f->localnum(), 0);
  // This one was not handed to PutFunction, so the test deletes it itself.
  delete f;
  DataFree(empty);
}

TEST_F(Registry, ADefinitionReplacesTheEarlierOne) {
  PutFunction(CurrentRun().vars, FunctionCreate("f", nullptr, nullptr, "first"));
  PutFunction(CurrentRun().vars, FunctionCreate("g", nullptr, nullptr, "other"));
  PutFunction(CurrentRun().vars, FunctionCreate("F", nullptr, nullptr, "second"));
  // "f" and "F" are both kept as F, so three definitions leave two functions.
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myfunctions.size(), 2u);
  EXPECT_EQ(GetFunction(CurrentRun().vars, "f")->code, "second");
  EXPECT_EQ(GetFunction(CurrentRun().vars, "missing"), nullptr);
}

TEST_F(Registry, BadNameListsEndTheRun) {
  Data* params = Names({"A"});
  Data* locals = Names({"x", "a"});
  // The clash is found across the two lists and whatever the case, parameter "A" against local
  // "a"; the message shows the function's name as written, not upper-cased.
  EXPECT_FATAL(FunctionCreate("myFunc", params, locals, ""), "Function myFunc has a duplicate variable");
  Data* gap = Names({"a"});
  DataPutIndex(gap, 0, 2, "c");  // row 2 left empty
  EXPECT_FATAL(FunctionCreate("f", gap, nullptr, ""), "Function f is missing a variable declaration in parameter list");
  EXPECT_FATAL(FunctionCreate("f", nullptr, gap, ""), "Function f is missing a variable declaration in local list");
  for (Data* d : {params, locals, gap}) DataFree(d);
}

}  // namespace
