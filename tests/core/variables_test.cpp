/*
 * Checks how a run stores script variables: scoping, '@' indirection, table cells, increments,
 * remembered name slots and the sandbox's guard on '#KUD' names. Every fixture test works on the
 * shared state in CurrentRun(), so one scope is pushed before the body and all scopes are freed
 * after it. Values travel as Data pointers: a write may take the pointer or copy it, and the
 * caller then releases what was not taken. Tests that start a sandbox must also leave it, since it
 * lives in CurrentRun().files and the teardown frees only variables.
 */
#include "core/variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/data.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "tests/support/expect_fatal.h"

namespace {

// A fresh stack holding only the global scope.
class Scopes : public ::testing::Test {
 protected:
  void SetUp() override { PushVariableTable(CurrentRun().vars); }
  // One test has already freed every scope when this runs, so freeing an empty set must be
  // harmless.
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }

  // The text is copied out before the release, because the value of a missing variable belongs to
  // no scope and may be gone afterwards. Reading is not neutral: the look-up also moves the
  // variable to the back of its scope's list, which matters to tests that check order.
  static std::string Text(std::string_view name) {
    Data* value = GetData(CurrentRun().vars, name);
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  }
  // Columns and rows count from 1 here, while DataPutIndex counts from 0: a cell filled with
  // DataPutIndex(t, 1, 0, ...) is read back as Cell(name, 2, 1).
  static std::string Cell(std::string_view name, int col, int row) {
    Data* value = GetDataIndex(CurrentRun().vars, name, col, row);
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  }
  // Writes release their value afterwards, as every caller does: a value nothing took is freed.
  static void Set(std::string_view name, std::string_view value) {
    Data* v = DataCreateString(value);
    PutData(CurrentRun().vars, name, v);
    DataFreeIfNecessary(v);
  }
  static void SetCell(std::string_view name, int col, int row, std::string_view value) {
    Data* v = DataCreateString(value);
    PutDataIndex(CurrentRun().vars, name, col, row, v);
    DataFreeIfNecessary(v);
  }
  // Writes into the innermost scope even when a global of that name exists. Set would change that
  // global instead.
  static void SetLocal(std::string_view name, std::string_view value) {
    Data* v = DataCreateString(value);
    PutDataLocal(CurrentRun().vars, name, v);
    DataFreeIfNecessary(v);
  }
  // The caller owns the new table until a PutData takes it; a table that is not stored must be
  // freed by the test.
  static Data* Table(int cols, int rows) {
    Data* table = DataCreateText();
    DataMakeRowsAndCols(table, cols, rows);
    return table;
  }
};

// An unowned value is stored by pointer, not copied, so v must not be freed here: the scope holds
// it, as variablepointer 1 shows. Names are kept in upper case, which is what makes "abc", "ABC"
// and "aBc" the same variable.
TEST_F(Scopes, AssignedValueIsOwnedAndFoundInAnyCase) {
  Data* v = DataCreateString("1");
  PutData(CurrentRun().vars, "abc", v);
  EXPECT_EQ(GetData(CurrentRun().vars, "ABC"), v);
  EXPECT_EQ(GetData(CurrentRun().vars, "aBc"), v);
  EXPECT_EQ(v->variablepointer, 1);
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.back().name, "ABC");
}

// A's value already has an owner, so B must receive its own copy. With a shared pointer, the
// in-place edit of B below would change A too, and both scopes' entries would later release one
// value.
TEST_F(Scopes, AssigningAnotherVariablesValueStoresACopy) {
  Set("A", "one");
  PutData(CurrentRun().vars, "B", GetData(CurrentRun().vars, "A"));
  Data* b = GetData(CurrentRun().vars, "B");
  ASSERT_NE(b, GetData(CurrentRun().vars, "A"));
  DataPutIndex(b, 0, 0, "two");
  EXPECT_EQ(Text("A"), "one");
  EXPECT_EQ(Text("B"), "two");
  // Assigning a variable its own value changes nothing.
  PutData(CurrentRun().vars, "A", GetData(CurrentRun().vars, "A"));
  EXPECT_EQ(Text("A"), "one");
}

// The head is the back of myvars. From A, B, C, reading A gives B, C, A; assigning B then gives C,
// A, B, still three entries because the existing one is reused.
TEST_F(Scopes, LookupMovesTheVariableToTheHead) {
  Set("A", "1");
  Set("B", "2");
  Set("C", "3");
  Text("A");
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.back().name, "A");
  EXPECT_EQ(VariableTableDefinedp(CurrentRun().vars.lastvariabletable, "c"), 1);
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.back().name, "A");  // a definedness test keeps the order
  Set("B", "4");
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.back().name, "B");
  EXPECT_EQ(CurrentRun().vars.lastvariabletable->myvars.size(), 3u);
}

// Past a few dozen variables a scope finds names through an index; the list order (least
// recently used first, as the session file keeps it) must stay the same, also for a scope
// that is emptied and used again.
TEST_F(Scopes, ManyVariablesKeepTheirOrderAndValues) {
  std::vector<std::string> order;
  // Forty names are enough to get past the small-scope case and into the index.
  for (int i = 0; i < 40; ++i) {
    Set("V" + std::to_string(i), std::to_string(i * 10));
    order.push_back("V" + std::to_string(i));
  }
  EXPECT_EQ(Text("v5"), "50");
  Set("V7", "seven");
  Set("NEW", "n");
  // The expected order repeats what the calls above did: V5 was read and V7 assigned, so each
  // leaves its place and goes to the end, in that order, ahead of the newly made NEW.
  for (const char* moved : {"V5", "V7"}) {
    order.erase(std::find(order.begin(), order.end(), moved));
    order.push_back(moved);
  }
  order.push_back("NEW");
  std::vector<std::string> got;
  // The list is captured before the reads below, since each successful read would reorder it.
  for (const Variable& var : CurrentRun().vars.lastvariabletable->myvars) got.push_back(var.name);
  EXPECT_EQ(got, order);
  EXPECT_EQ(Text("V39"), "390");
  EXPECT_EQ(Text("V7"), "seven");
  EXPECT_EQ(Text("NEW"), "n");
  EXPECT_EQ(Text("MISSING"), "ERROR");

  for (int round = 0; round < 2; ++round) {  // the second round reuses the emptied scope
    PushVariableTable(CurrentRun().vars);
    // Round 0 makes L0 to L39 and round 1 makes L1 to L40. L0 is therefore the name that an index
    // not cleared by the pop would wrongly still find in round 1, and L40 is the one not yet made
    // in round 0.
    for (int i = 0; i < 40; ++i) SetLocal("L" + std::to_string(i + round), "local");
    EXPECT_EQ(Text("L" + std::to_string(round)), "local");
    EXPECT_EQ(Text(round ? "L0" : "L40"), "ERROR");
    EXPECT_EQ(Text("V1"), "10");  // globals still show through
    PopVariableTable(CurrentRun().vars);
  }
  EXPECT_EQ(Text("L1"), "ERROR");
}

// variabletables is the innermost scope and lastvariabletable the global one. A look-up tries
// those two and skips the scopes between, so a function cannot see its caller's locals.
TEST_F(Scopes, FunctionScopeSeesOnlyItsOwnNamesAndTheGlobals) {
  Set("X", "global x");
  Set("G", "global g");
  PushVariableTable(CurrentRun().vars);  // the caller's function
  SetLocal("CALLERLOCAL", "mine");
  PushVariableTable(CurrentRun().vars);  // a function it calls
  SetLocal("x", "local x");
  EXPECT_EQ(Text("X"), "local x");
  EXPECT_EQ(Text("G"), "global g");
  EXPECT_EQ(Text("CALLERLOCAL"), "ERROR");
  // X exists locally, so the local changes and the global keeps its value. NEWNAME exists nowhere,
  // so it is made in the global scope and outlives both pops.
  Set("X", "changed local");
  Set("NEWNAME", "made inside");
  EXPECT_EQ(VariableTableDefinedp(CurrentRun().vars.variabletables, "NEWNAME"), 0);
  PopVariableTable(CurrentRun().vars);
  EXPECT_EQ(Text("CALLERLOCAL"), "mine");
  EXPECT_EQ(Text("NEWNAME"), "made inside");
  PopVariableTable(CurrentRun().vars);
  EXPECT_EQ(Text("X"), "global x");
  EXPECT_EQ(Text("CALLERLOCAL"), "ERROR");
  EXPECT_EQ(Text("NEWNAME"), "made inside");
}

// With no scope to hold it, a value passed to a write stays with the caller: variablepointer is
// still 0 after both writes, so the test frees v itself. The table-level functions end the run on
// a null table instead of ignoring the call.
TEST_F(Scopes, WithoutScopesReadsGiveErrorAndWritesNothing) {
  FreeAllVariableTables(CurrentRun().vars);
  EXPECT_EQ(CurrentRun().vars.variabletables, nullptr);
  EXPECT_EQ(CurrentRun().vars.lastvariabletable, nullptr);
  Data* v = DataCreateString("x");
  PutData(CurrentRun().vars, "A", v);
  PutDataIndex(CurrentRun().vars, "A", 1, 1, v);
  EXPECT_EQ(v->variablepointer, 0);
  DataFree(v);
  EXPECT_EQ(Text("A"), "ERROR");
  EXPECT_FATAL(VariableTableGetData(nullptr, "A"), "Error - Variable Table Is Not Initialized - VariableTableGetData");
  EXPECT_FATAL(VariableTablePutData(CurrentRun().vars, nullptr, "A", nullptr),
               "Error - Variable Table Is Not Initialized - VariableTablePutData");
}

// Each '@' replaces the name by the value of the variable it names. "@@C" goes from C to "a", from
// A to "b", and so ends at B. Case does not matter in names that come from values.
TEST_F(Scopes, IndirectionReadsAndWritesTheNamedVariable) {
  Set("A", "b");
  Set("B", "5");
  Set("C", "a");
  EXPECT_EQ(GetData(CurrentRun().vars, "@A"), GetData(CurrentRun().vars, "B"));
  EXPECT_EQ(GetData(CurrentRun().vars, "@@C"), GetData(CurrentRun().vars, "B"));
  Set("@a", "6");
  EXPECT_EQ(Text("B"), "6");
  EXPECT_EQ(Text("@MISSING"), "ERROR");  // reads the variable named ERROR, which is not there
  PutData(CurrentRun().vars, "T", Table(2, 1));
  EXPECT_FATAL(GetData(CurrentRun().vars, "@T"), "GetData of @T produced a table for a variable name");
  EXPECT_FATAL(PutData(CurrentRun().vars, "@T", DataCreateText()),
               "PutData of @T produced a table for a variable name");
  // A table met at an inner step is reported by the read of that step.
  EXPECT_FATAL(PutData(CurrentRun().vars, "@@T", DataCreateText()),
               "GetData of @T produced a table for a variable name");
  // N holds "t", so reading "@N" succeeds and yields T's table. Only the last step, which needs
  // that table as a name, fails, and so the message comes from PutData with the full "@@N".
  Set("N", "t");
  EXPECT_FATAL(PutData(CurrentRun().vars, "@@N", DataCreateText()),
               "PutData of @@N produced a table for a variable name");
}

// The limit of 100 excludes 100 itself: 99 characters fit. Only names are limited, so P may hold
// the 100-character text, and the run ends when '@' turns that text into a name. The "From
// Indirection" wording also appears for a plain name, while VariableTablePutData makes its own
// check with its own message.
TEST_F(Scopes, NamesOfOneHundredCharactersEndTheRun) {
  std::string name99(99, 'N');
  std::string name100(100, 'N');
  Set(name99, "fits");
  EXPECT_EQ(Text(name99), "fits");
  Set("P", name100);
  const std::string message = "Variable Name From Indirection " + name100 + " is too long 100 max";
  EXPECT_FATAL(GetData(CurrentRun().vars, name100), message);
  EXPECT_FATAL(PutData(CurrentRun().vars, name100, DataCreateText()), message);
  EXPECT_FATAL(GetData(CurrentRun().vars, "@P"), message);
  EXPECT_FATAL(PutData(CurrentRun().vars, "@P", DataCreateText()), message);
  EXPECT_FATAL(VariableTablePutData(CurrentRun().vars, CurrentRun().vars.lastvariabletable, name100, DataCreateText()),
               "Variable Name " + name100 + " is too long.  Max Length = 100");
  // A long name is quoted in part only.
  EXPECT_FATAL(VariableTablePutData(CurrentRun().vars, CurrentRun().vars.lastvariabletable, std::string(1000000, 'L'),
                                    DataCreateText()),
               "Variable Name " + std::string(127, 'L') + " is too long.");
}

// A missing variable starts out as the text "ERROR", and growing it to 3 by 2 keeps that text in
// cell 1,1. The other new cells are empty. Reading past the edge, as at 9,9, gives an empty text
// and not "ERROR", which is the answer for a missing variable.
TEST_F(Scopes, CellWritesGrowTheTableAndCreateMissingVariables) {
  SetCell("T", 3, 2, "x");
  Data* t = GetData(CurrentRun().vars, "T");
  EXPECT_EQ(t->cols, 3);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(Cell("T", 1, 1), "ERROR");
  EXPECT_EQ(Cell("T", 3, 2), "x");
  EXPECT_EQ(Cell("T", 2, 2), "");
  EXPECT_EQ(Cell("T", 9, 9), "");
  EXPECT_EQ(Cell("MISSING", 1, 1), "ERROR");
  SetCell("t", 1, 1, "y");
  EXPECT_EQ(GetData(CurrentRun().vars, "T"), t);  // written in place
  EXPECT_EQ(Cell("T", 1, 1), "y");
}

// The position picks the cell that holds the name; the variable so named is then used whole. Had
// the write gone to cell 2,1 of TARGET, its first cell would still read "whole value".
TEST_F(Scopes, IndexedIndirectionUsesTheNameInTheCell) {
  Data* names = Table(2, 1);
  DataPutIndex(names, 1, 0, "target");
  PutData(CurrentRun().vars, "N", names);
  Set("TARGET", "whole value");
  EXPECT_EQ(GetDataIndex(CurrentRun().vars, "@N", 2, 1), GetData(CurrentRun().vars, "TARGET"));
  SetCell("@N", 2, 1, "new");
  EXPECT_EQ(Text("TARGET"), "new");
  // Each further '@' takes the name from the same cell of the variable found.
  Data* outer = Table(2, 1);
  DataPutIndex(outer, 1, 0, "N");
  PutData(CurrentRun().vars, "O", outer);
  EXPECT_EQ(GetDataIndex(CurrentRun().vars, "@@O", 2, 1), GetData(CurrentRun().vars, "TARGET"));
}

// Positions arrive as values and must be whole numbers from 1 up. Surrounding blanks and "2.0" are
// accepted; zero, negatives, fractions and text give "ERROR". 3000000000 does not fit a 32-bit
// int, so it must be refused before it is narrowed. A valid position outside the table, such as
// 9,9, is no error and reads as empty.
TEST_F(Scopes, CellReadsCheckBothPositions) {
  Data* t = Table(3, 2);
  DataPutIndex(t, 2, 1, "found");
  PutData(CurrentRun().vars, "T", t);
  struct Case {
    const char* col;
    const char* row;
    const char* expected;
  } cases[] = {
      {"3", "2", "found"},
      {" 3 ", "2.0", "found"},
      {"0", "1", "ERROR"},
      {"1", "1.5", "ERROR"},
      {"abc", "1", "ERROR"},
      {"", "1", "ERROR"},
      {"-1", "1", "ERROR"},
      {"3000000000", "1", "ERROR"},
      {"10000000000000", "1", "ERROR"},
      {"1", "99999999999999", "ERROR"},
      {"9", "9", ""},
  };
  for (const Case& c : cases) {
    Data* col = DataCreateString(c.col);
    Data* row = DataCreateString(c.row);
    Data* cell = GetDataFromDataIndicies(CurrentRun().vars, "T", col, row);
    EXPECT_EQ(cell->first(), c.expected) << c.col << "," << c.row;
    DataFreeIfNecessary(cell);
    DataFree(col);
    DataFree(row);
  }
  Data* one = DataCreateString("1");
  // A table is no position, even when the other one is valid.
  Data* table = Table(1, 2);
  Data* cell = GetDataFromDataIndicies(CurrentRun().vars, "T", table, one);
  EXPECT_EQ(cell->first(), "ERROR");
  DataFree(cell);
  DataFree(table);
  DataFree(one);
}

// A name may start with a letter, '_' or '.', and 50 characters is the longest accepted, well
// below the 99 a scope can store. '#' is refused, and so is a letter outside ASCII.
TEST(VarTableNameOK, LegalNames) {
  EXPECT_EQ(VarTableNameOK("_a.b9"), 1);
  EXPECT_EQ(VarTableNameOK(".x"), 1);
  EXPECT_EQ(VarTableNameOK(std::string(50, 'a')), 1);
  for (const std::string& bad :
       std::vector<std::string>{"9a", "a-b", "", "#DEBUG", "a b", std::string(51, 'a'), "\xc3\xa9"})
    EXPECT_EQ(VarTableNameOK(bad), 0) << bad;
}

TEST_F(Scopes, SandboxVariablesCannotBeChangedByScripts) {
  for (const char* name : {"#KUDREAD", "#KUDWRITE", "#KUDPARENT", "#KUDFILENAME", "#KUDRETURN"})
    EnginePutData(CurrentRun().vars, name, DataCreateString("engine"));
  // P is set up before the sandbox starts so that "@P" reaches a guarded name indirectly.
  Set("P", "#kudwrite");
  Data* prefixes = DataCreateString("/private/sub");
  SandboxStart(CurrentRun().files, prefixes, prefixes);
  DataFree(prefixes);
  // Each way of writing is tried: by plain name, through '@', into a cell, by increment and as a
  // local. All must be refused whatever the letter case, and a local must be refused too because
  // it would hide the engine's global.
  Set("#kudread", "script");
  Set("@P", "script");
  SetCell("#KUDPARENT", 1, 1, "script");
  Data* one = DataCreateString("1");
  DataFreeIfNecessary(VarTableIncVar(CurrentRun().vars, "#KUDFILENAME", one));
  PushVariableTable(CurrentRun().vars);
  SetLocal("#KUDREAD", "script");
  EXPECT_EQ(Text("#KUDREAD"), "engine");
  PopVariableTable(CurrentRun().vars);
  for (const char* name : {"#KUDREAD", "#KUDWRITE", "#KUDFILENAME", "#KUDRETURN"})
    EXPECT_EQ(Text(name), "engine") << name;
  // The caller's key is no script's to read inside the sandbox; outside it shows no write took.
  EXPECT_EQ(Text("#KUDPARENT"), "ERROR");
  Set("OTHER", "script");
  EXPECT_EQ(Text("OTHER"), "script");
  // The engine's own write still works inside the sandbox, and once the sandbox is left an
  // ordinary write does as well.
  EnginePutData(CurrentRun().vars, "#KUDREAD", DataCreateString("engine again"));
  EXPECT_EQ(Text("#KUDREAD"), "engine again");
  SandboxLeave(CurrentRun().files);
  EXPECT_EQ(Text("#KUDPARENT"), "engine");
  Set("#KUDREAD", "outside a sandbox");
  EXPECT_EQ(Text("#KUDREAD"), "outside a sandbox");
  DataFree(one);
}

// VarTableIncVar returns the value the variable now owns, so sum is not freed here.
// VarTableIncVarIndex returns a separate value with variablepointer 0, which the test must free
// along with its arguments.
TEST_F(Scopes, IncrementsAddTheStepAndStoreTheResult) {
  Set("I", "1");
  Data* step = DataCreateString("2");
  Data* sum = VarTableIncVar(CurrentRun().vars, "i", step);
  EXPECT_EQ(sum, GetData(CurrentRun().vars, "I"));
  EXPECT_EQ(Text("I"), "3");
  Data* t = Table(2, 2);
  // This is column 2, row 1 counted from 1, the cell the increment below addresses: 10 plus 2
  // gives 12, and the neighbour at 1,2 keeps its text.
  DataPutIndex(t, 1, 0, "10");
  DataPutIndex(t, 0, 1, "keep");
  PutData(CurrentRun().vars, "T", t);
  Data* col = DataCreateString("2");
  Data* row = DataCreateString("1");
  Data* cell = VarTableIncVarIndex(CurrentRun().vars, "T", col, row, step);
  EXPECT_EQ(cell->first(), "12");
  EXPECT_EQ(cell->variablepointer, 0);
  EXPECT_EQ(Cell("T", 2, 1), "12");
  EXPECT_EQ(Cell("T", 1, 2), "keep");
  for (Data* d : {cell, col, row, step}) DataFree(d);
}

// A step through the name's slot changes the counter's own value in place only where nothing
// else holds it and the sandbox lets the name be written; a stale slot steps the variable a
// fresh look-up finds.
TEST_F(Scopes, SlotIncrementsChangeOnlyTheCountersOwnValue) {
  Variables& vars = CurrentRun().vars;
  NameSlot slot;
  Data* two = DataCreateString("2");
  Data* half = DataCreateString("0.5");
  auto step = [&](Data* by) { return VarTableIncVar(vars, "i", by, &slot); };
  Set("I", "1");
  // Resolves the name once, so the first step finds a filled slot.
  DataFreeIfNecessary(GetDataSlot(vars, "i", slot));
  Data* own = GetData(vars, "I");
  EXPECT_EQ(step(two), own);
  EXPECT_EQ(Text("I"), "3");
  // The temporary pointer stands for a second holder of the value. The step must then store a new
  // value, 5, and leave the held one at 3; changing it in place would alter what the other holder
  // sees.
  DataSetTempPointer(own);
  Data* sum = step(two);
  EXPECT_NE(sum, own);
  EXPECT_EQ(own->first(), "3");
  EXPECT_EQ(sum, GetData(vars, "I"));
  DataUnsetTempPointer(own);
  EXPECT_EQ(Text("I"), "5");
  step(half);
  EXPECT_EQ(Text("I"), "5.5");
  step(two);
  EXPECT_EQ(Text("I"), "7.5");
  // Adding 2 gives 10000000000001, which is out of range, so the variable becomes "ERROR" instead
  // of a number.
  Set("I", "9999999999999");
  step(two);
  EXPECT_EQ(Text("I"), "ERROR");

  PushVariableTable(vars);
  // The new local makes the slot stale, since it still leads to the global. The step must reach
  // the local, 10 to 12, and after the pop the global still reads "ERROR".
  SetLocal("i", "10");
  step(two);
  EXPECT_EQ(Text("I"), "12");
  PopVariableTable(vars);
  EXPECT_EQ(Text("I"), "ERROR");

  EnginePutData(vars, "#KUDFILENAME", DataCreateString("7"));
  NameSlot guarded;
  // The slot is filled before the sandbox starts, so the refusal cannot depend on a look-up taking
  // place. A step that got through would leave 9.
  DataFreeIfNecessary(GetDataSlot(vars, "#kudfilename", guarded));
  Data* prefixes = DataCreateString("/private/sub");
  SandboxStart(CurrentRun().files, prefixes, prefixes);
  DataFree(prefixes);
  DataFreeIfNecessary(VarTableIncVar(vars, "#kudfilename", two, &guarded));
  SandboxLeave(CurrentRun().files);
  EXPECT_EQ(Text("#KUDFILENAME"), "7");
  DataFree(two);
  DataFree(half);
}

// The cell forms through a slot: reads and writes follow scope changes as fresh look-ups do,
// a new variable is made where PutDataIndex makes it, and the sandbox still holds.
TEST_F(Scopes, CellSlotsFollowScopeChanges) {
  NameSlot slot;
  auto read = [&slot](int col, int row) {
    Data* value = GetDataIndex(CurrentRun().vars, "t", col, row, &slot);
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  };
  auto write = [&slot](int col, int row, std::string_view value) {
    Data* v = DataCreateString(value);
    PutDataIndex(CurrentRun().vars, "t", col, row, v, &slot);
    DataFreeIfNecessary(v);
  };
  // The slot must not remember that the variable was missing, or the value written next would not
  // be found.
  EXPECT_EQ(read(1, 1), "ERROR");
  write(1, 1, "g1");
  EXPECT_EQ(read(1, 1), "g1");
  PushVariableTable(CurrentRun().vars);
  EXPECT_EQ(read(1, 1), "g1");
  // There is no local t yet, so this extends the global from inside the function. The write of
  // "l2" below comes after SetLocal and grows the local alone, which is why cell 1,2 of the global
  // reads empty after the pop.
  write(2, 1, "g2");
  SetLocal("t", "local");
  EXPECT_EQ(read(1, 1), "local");
  write(1, 2, "l2");
  EXPECT_EQ(Cell("t", 1, 2), "l2");
  PopVariableTable(CurrentRun().vars);
  EXPECT_EQ(read(1, 1), "g1");
  EXPECT_EQ(read(2, 1), "g2");
  EXPECT_EQ(read(1, 2), "");
  // Making another variable changes the list the slot's variable sits in; the write must still
  // reach T.
  Set("U", "u");
  write(1, 3, "g3");
  EXPECT_EQ(Cell("T", 1, 3), "g3");

  EnginePutData(CurrentRun().vars, "#KUDPARENT", DataCreateString("engine"));
  NameSlot guarded;
  Data* cell = GetDataIndex(CurrentRun().vars, "#kudparent", 1, 1, &guarded);
  EXPECT_EQ(cell->first(), "engine");
  DataFreeIfNecessary(cell);
  Data* prefixes = DataCreateString("/private/sub");
  SandboxStart(CurrentRun().files, prefixes, prefixes);
  DataFree(prefixes);
  Data* v = DataCreateString("script");
  PutDataIndex(CurrentRun().vars, "#kudparent", 1, 1, v, &guarded);
  DataFree(v);
  SandboxLeave(CurrentRun().files);
  EXPECT_EQ(Text("#KUDPARENT"), "engine");
}

// A slot kept across scope changes finds the variable a fresh look-up finds, and a write through
// it lands where PutData would put it.
TEST_F(Scopes, NameSlotsFollowScopeChanges) {
  // One slot serves the whole test, so each scope change below meets whatever the previous step
  // left in it.
  NameSlot slot;
  auto read = [&slot] {
    Data* value = GetDataSlot(CurrentRun().vars, "x", slot);
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  };
  auto write = [&slot](std::string_view value) {
    Data* v = DataCreateString(value);
    PutDataSlot(CurrentRun().vars, "x", slot, v);
    DataFreeIfNecessary(v);
  };
  EXPECT_EQ(read(), "ERROR");
  Set("X", "global");
  EXPECT_EQ(read(), "global");
  PushVariableTable(CurrentRun().vars);
  EXPECT_EQ(read(), "global");
  SetLocal("x", "local");
  EXPECT_EQ(read(), "local");
  write("local 2");
  PopVariableTable(CurrentRun().vars);
  EXPECT_EQ(read(), "global");
  write("global 2");
  EXPECT_EQ(Text("x"), "global 2");
  // Replaces all scopes at once. A slot that still trusted its old table would reach a variable
  // that is no longer part of the run.
  std::vector<std::unique_ptr<VariableTable>> fresh;
  fresh.push_back(std::make_unique<VariableTable>());
  InstallVariableTables(CurrentRun().vars, std::move(fresh));
  EXPECT_EQ(read(), "ERROR");
  write("installed");
  EXPECT_EQ(Text("x"), "installed");
}

// A write through a stale slot fills it as a read does, so a name a loop only writes skips the
// look-up from its next pass on. Either way a value another variable owns is copied, the sandbox
// holds, and an indirect name keeps no slot: its target changes with the name's value.
TEST_F(Scopes, WritesThroughAStaleSlotFillIt) {
  // A slot counts as current when its generation equals that of the scopes; its table tells which
  // scope the name was found in. The first write finds the global X from inside a function, and
  // after SetLocal the same slot must move on to the innermost scope. The final "2" shows that "3"
  // went to the local alone.
  Variables& vars = CurrentRun().vars;
  auto write = [&vars](std::string_view name, NameSlot& slot, std::string_view value) {
    Data* v = DataCreateString(value);
    PutDataSlot(vars, name, slot, v);
    DataFreeIfNecessary(v);
  };
  NameSlot slot;
  Set("X", "old");
  PushVariableTable(vars);
  write("x", slot, "1");
  EXPECT_EQ(slot.generation, vars.scopes.generation);
  EXPECT_EQ(slot.table, vars.lastvariabletable);
  write("x", slot, "2");
  EXPECT_EQ(Text("X"), "2");
  SetLocal("x", "local");
  write("x", slot, "3");
  EXPECT_EQ(slot.table, vars.variabletables);
  EXPECT_EQ(Text("X"), "3");
  PopVariableTable(vars);
  EXPECT_EQ(Text("X"), "2");

  Set("R", "r");
  Data* owned = GetData(vars, "R");
  NameSlot fresh;
  for (int pass = 0; pass < 2; ++pass) {  // the look-up, then the slot it filled
    // R owns this value, so both passes must store a copy. The second pass goes straight through
    // the filled slot, where the ownership check is just as necessary.
    PutDataSlot(vars, "x", fresh, owned);
    EXPECT_EQ(fresh.generation, vars.scopes.generation);
    Data* stored = GetData(vars, "X");
    EXPECT_NE(stored, owned);
    EXPECT_EQ(stored->first(), "r");
    EXPECT_EQ(GetData(vars, "R"), owned);
  }

  Set("N", "X");
  NameSlot indirect;
  write("@n", indirect, "via n");
  // Generation 0 marks a slot that was never filled. A filled one would send the second write to
  // X, although N names Y by then.
  EXPECT_EQ(indirect.generation, 0u);
  Set("N", "Y");
  write("@n", indirect, "via n again");
  EXPECT_EQ(Text("X"), "via n");
  EXPECT_EQ(Text("Y"), "via n again");

  EnginePutData(vars, "#KUDFILENAME", DataCreateString("7"));
  NameSlot guarded;
  Data* prefixes = DataCreateString("/private/sub");
  SandboxStart(CurrentRun().files, prefixes, prefixes);
  DataFree(prefixes);
  // The first write meets an unfilled slot and the second follows it with the same one, so the
  // guard is tested on both calls.
  write("#kudfilename", guarded, "stale slot");
  write("#kudfilename", guarded, "filled slot");
  SandboxLeave(CurrentRun().files);
  EXPECT_EQ(Text("#KUDFILENAME"), "7");
}

// A pop brings back the state from before its push, so what the caller resolved stands after a
// call; a variable that a scope visible to the caller gained meanwhile must still be found.
TEST_F(Scopes, NameSlotsOfTheCallerSeeWhatChangedDuringACall) {
  Variables& vars = CurrentRun().vars;
  NameSlot slot;
  auto read = [&] {
    Data* value = GetDataSlot(vars, "x", slot);
    std::string text = value->first();
    DataFreeIfNecessary(value);
    return text;
  };
  Set("x", "global");
  PushVariableTable(vars);  // the caller's scope
  // Kept so that the test can write into this scope while a deeper one is innermost.
  VariableTable* caller = vars.variabletables;
  EXPECT_EQ(read(), "global");
  PushVariableTable(vars);
  SetLocal("x", "callee");
  EXPECT_EQ(read(), "callee");
  PopVariableTable(vars);
  EXPECT_EQ(read(), "global");
  PushVariableTable(vars);
  Data* v = DataCreateString("caller");
  // Gives the caller's scope its own x during the call. The slot last resolved x to the global,
  // and the pop alone would make that answer look current again, so the read after it must notice
  // the new variable and return "caller".
  VariableTablePutData(vars, caller, "x", v);
  DataFreeIfNecessary(v);
  PopVariableTable(vars);
  EXPECT_EQ(read(), "caller");
  PopVariableTable(vars);
  EXPECT_EQ(read(), "global");
}

}  // namespace
