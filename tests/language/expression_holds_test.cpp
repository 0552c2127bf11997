#include "language/expression_holds.h"

#include <gtest/gtest.h>

#include "core/data.h"
#include "core/variables.h"
#include "language/parse_state.h"
#include "language/run.h"

namespace {

// A variable whose value an expression reads, then rewrites before letting go.
class ExpressionHoldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PushVariableTable(CurrentRun().vars);
    PutData(CurrentRun().vars, "a", DataCreateString("old"));
  }
  void TearDown() override {
    ExprDropAllHolds(parse);
    FreeAllVariableTables(CurrentRun().vars);
  }
  Parse parse;
};

TEST_F(ExpressionHoldsTest, ReadValueOutlivesTheWriteAndIsFreedByTheRelease) {
  Data* read = ExprValue(parse, GetData(CurrentRun().vars, "a"));
  Data* again = ExprValue(parse, GetData(CurrentRun().vars, "a"));  // the same value read twice holds twice
  PutData(CurrentRun().vars, "a", DataCreateString("new"));
  EXPECT_EQ(read->first(), "old");
  EXPECT_EQ(read->temporarycounter, 2);
  ExprRelease(parse, read);
  EXPECT_EQ(again->first(), "old");
  ExprRelease(parse, again);  // the last hold frees it (ASan reports a use after this)
  EXPECT_EQ(ExprHoldCount(parse), 0);
  EXPECT_EQ(GetData(CurrentRun().vars, "a")->first(), "new");
}

TEST_F(ExpressionHoldsTest, ResultThatIsAnArgumentKeepsItsHold) {
  Data* a = ExprValue(parse, GetData(CurrentRun().vars, "a"));
  Data* fresh = DataCreateString("x");
  EXPECT_EQ(ExprResult(parse, a, {a, fresh}), a);  // fresh is freed, a's hold passes to the result
  EXPECT_EQ(ExprHoldCount(parse), 1);
  Data* b = ExprValue(parse, GetData(CurrentRun().vars, "a"));
  EXPECT_EQ(ExprResult(parse, a, {a, b}), a);  // a + a where the result is the left one
  EXPECT_EQ(ExprHoldCount(parse), 1);
  ExprRelease(parse, a);
  EXPECT_EQ(ExprHoldCount(parse), 0);
  EXPECT_EQ(GetData(CurrentRun().vars, "a")->temporarycounter, 0);
}

TEST_F(ExpressionHoldsTest, KeptArgumentHandedToAVariableStaysWithIt) {
  Data* fresh = DataCreateString("arg");
  ExprKeep(parse, fresh);
  ExprKeep(parse, fresh);  // a second keep of a held value adds nothing
  PutData(CurrentRun().vars, "p", fresh);
  ExprRelease(parse, fresh);
  EXPECT_EQ(ExprHoldCount(parse), 0);
  EXPECT_EQ(GetData(CurrentRun().vars, "p"), fresh);
  EXPECT_EQ(fresh->temporarycounter, 0);
}

}  // namespace
