/*
 * Checks the arithmetic, logical and unary operators and the predicates through lists of cases,
 * each pairing argument texts with the expected answer. Call builds the arguments from their
 * notation, runs the function and gives its answer as text, which the loop after each list
 * compares. In the notation commas part the cells of a row and semicolons part the rows. A last
 * test uses Plus directly to look at the objects themselves, which the text comparison cannot
 * show.
 */
#include "library/operators.h"

#include <gtest/gtest.h>

#include "library/predicates.h"
#include "tests/library/value_notation.h"

namespace {

using Binary = Data* (*)(const Data*, const Data*);
using Unary = Data* (*)(const Data*);

// Has exactly the type Binary, so that Plus can stand in a case list beside the operators entered
// by their own names.
Data* PlusOp(const Data* a, const Data* b) { return Plus(a, b); }

// The name serves only the failure message; op decides what runs. The operands and the expected
// answer are in value notation.
struct BinaryCase {
  const char* name;
  Binary op;
  const char* a;
  const char* b;
  const char* expected;
};

// The one-argument counterpart of BinaryCase, shared by the operators and the predicates.
struct UnaryCase {
  const char* name;
  Unary op;
  const char* x;
  const char* expected;
};

}  // namespace

// Plus adds only when both sides read as numbers and otherwise joins the texts, a table giving its
// cells row by row: "{a,;c,d}" and "{x;y}" make "acdxy". "+5" does not read as a number, so adding
// 1 gives "+51". A number beyond 1e13 is still a number and answers "ERROR" instead of being
// joined. The other arithmetic operators have no such fallback and refuse texts and tables.
TEST(Operators, Arithmetic) {
  // Exactly 1e13 passes in either sign, so 9999999999999 + 1 is accepted and + 2 is not. A sum or
  // product of negative zero is written "0", but a quotient that merely rounds away,
  // -0.000000000001 / 1, keeps its sign as "-0".
  const BinaryCase cases[] = {
      {"+", PlusOp, "2", "3", "5"},
      {"+", PlusOp, "2", " 3 ", "5"},
      {"+", PlusOp, "2", "x", "2x"},
      {"+", PlusOp, "5", "", "5"},
      {"+", PlusOp, "", "", ""},
      {"+", PlusOp, "{a,b;c,d}", "e", "abcde"},
      {"+", PlusOp, "1", "{2,3}", "123"},
      {"+", PlusOp, "{a,;c,d}", "{x;y}", "acdxy"},
      {"+", PlusOp, "9999999999999", "1", "10000000000000"},
      {"+", PlusOp, "9999999999999", "2", "ERROR"},
      {"+", PlusOp, "20000000000000", "1", "ERROR"},
      {"+", PlusOp, "-6000000000000", "5000000000000", "-1000000000000"},
      {"+", PlusOp, "0.1", "0.2", "0.3"},
      {"+", PlusOp, "1.5", "-1.5", "0"},
      {"+", PlusOp, "+5", "1", "+51"},
      {"+", PlusOp, "-0", "-0", "0"},
      {"-", Minus, "3", "10", "-7"},
      {"-", Minus, "-9999999999999", "1", "-10000000000000"},
      {"-", Minus, "-9999999999999", "2", "ERROR"},
      {"-", Minus, "-0", "0", "0"},
      {"-", Minus, "5", "7.5", "-2.5"},
      {"-", Minus, "6000000000000", "-5000000000000", "ERROR"},
      {"-", Minus, "x", "1", "ERROR"},
      {"-", Minus, "5", "abc", "ERROR"},
      {"-", Minus, "5", "", "ERROR"},
      {"-", Minus, "{1,2}", "1", "ERROR"},
      {"-", Minus, "1", "20000000000000", "ERROR"},
      {"*", Mult, "3000000000", "2", "6000000000"},
      {"*", Mult, "-2", "5000000000000", "-10000000000000"},
      {"*", Mult, "3", "3333333333334", "ERROR"},
      {"*", Mult, "-0", "7", "0"},
      {"*", Mult, "4000000", "3000000", "ERROR"},
      {"*", Mult, "0.5", "10000000000000", "5000000000000"},
      {"*", Mult, "x", "1", "ERROR"},
      {"*", Mult, "{1;2}", "1", "ERROR"},
      {"*", Mult, "-0.5", "0.001", "-0.0005"},
      {"/", Div, "7", "2", "3.5"},
      {"/", Div, "1", "3", "0.3333333333"},
      {"/", Div, "2", "3", "0.6666666667"},
      {"/", Div, "10", "4", "2.5"},
      {"/", Div, "5", "0", "ERROR"},
      {"/", Div, "0", "0", "ERROR"},
      {"/", Div, "0", "-0", "ERROR"},
      {"/", Div, "1", "0.0000001", "10000000"},
      {"/", Div, "2000000", "0.0000001", "ERROR"},
      {"/", Div, "-1", "0.000000000001", "-1000000000000"},
      {"/", Div, "{4,2}", "2", "ERROR"},
      {"/", Div, "-0.000000000001", "1", "-0"},
      {"CONCAT", StrCat, "ab", "cd", "abcd"},
      {"CONCAT", StrCat, "1", "2", "12"},
      {"CONCAT", StrCat, "{a;b}", "{c,d}", "abcd"},
  };
  // The operands are quoted in the message so that an empty text or a blank can be seen.
  for (const BinaryCase& c : cases)
    EXPECT_EQ(Call(c.op, {c.a, c.b}), c.expected) << "'" << c.a << "' " << c.name << " '" << c.b << "'";
}

// Two numbers answer 1 or 0; as soon as one side is a word or empty, the answer is TRUE or FALSE,
// so 1 AND "true" gives "TRUE". Zero and the empty text are false, a positive number is true (2
// AND 0.5 gives 1) and a negative one is refused. Words match in either case but not with blanks
// around them: " TRUE" is an error.
TEST(Operators, Logical) {
  const BinaryCase cases[] = {
      {"AND", And, "TRUE", "false", "FALSE"},
      {"AND", And, "true", "TRUE", "TRUE"},
      {"AND", And, "1", "1", "1"},
      {"AND", And, "2", "0.5", "1"},
      {"AND", And, "1", "true", "TRUE"},
      {"AND", And, "1", "", "FALSE"},
      {"AND", And, "yes", "TRUE", "ERROR"},
      {"AND", And, "-1", "1", "ERROR"},
      {"AND", And, " TRUE", "1", "ERROR"},
      {"AND", And, "20000000000000", "1", "ERROR"},
      {"AND", And, "{1,1}", "1", "ERROR"},
      {"OR", Or, "0", "FALSE", "FALSE"},
      {"OR", Or, "0", "", "FALSE"},
      {"OR", Or, "0", "3", "1"},
      {"OR", Or, "FALSE", "tRuE", "TRUE"},
      {"NAND", NAnd, "1", "1", "0"},
      {"NAND", NAnd, "TRUE", "FALSE", "TRUE"},
      {"NOR", NOr, "0", "0", "1"},
      {"NOR", NOr, "", "TRUE", "FALSE"},
      {"XOR", XOr, "1", "1", "0"},
      {"XOR", XOr, "1", "0", "1"},
      {"XOR", XOr, "TRUE", "", "TRUE"},
      {"XOR", XOr, "ERROR", "1", "ERROR"},
  };
  for (const BinaryCase& c : cases)
    EXPECT_EQ(Call(c.op, {c.a, c.b}), c.expected) << c.name << "('" << c.a << "', '" << c.b << "')";
}

// Predicates answer "ERROR" for a number past 1e13, except ISNUMBER, which accepts
// 99999999999999999. ISEVEN and ISINTEGER also need the 32-bit int range, so 4294967296 is not
// even and 3000000000 no integer, while -2147483648 is one.
TEST(Operators, UnaryAndPredicates) {
  // The empty text differs by function: NOT takes it as false and answers "TRUE", ISLOGICAL
  // accepts it, yet ISTRUE and ISFALSE both answer "FALSE". ISERROR ignores case but not a
  // trailing blank.
  const UnaryCase cases[] = {
      {"NOT", Not, "0", "1"},
      {"NOT", Not, "0.5", "0"},
      {"NOT", Not, "true", "FALSE"},
      {"NOT", Not, "FALSE", "TRUE"},
      {"NOT", Not, "", "TRUE"},
      {"NOT", Not, "-1", "ERROR"},
      {"NOT", Not, "maybe", "ERROR"},
      {"NOT", Not, "20000000000000", "ERROR"},
      {"NOT", Not, "{1;0}", "ERROR"},
      {"ABS", Abs, "-2.50", "2.5"},
      {"ABS", Abs, "-0", "0"},
      {"ABS", Abs, "3000000000", "3000000000"},
      {"ABS", Abs, "-10000000000000", "10000000000000"},
      {"ABS", Abs, "x", "ERROR"},
      {"ABS", Abs, "-10000000000001", "ERROR"},
      {"SIGN", Sign, "-0.001", "-1"},
      {"SIGN", Sign, "-0", "0"},
      {"SIGN", Sign, "7", "1"},
      {"SIGN", Sign, "", "ERROR"},
      {"ISBLANK", IsBlank, "", "TRUE"},
      {"ISBLANK", IsBlank, " \t\r\n\v\f", "TRUE"},
      {"ISBLANK", IsBlank, " x ", "FALSE"},
      {"ISBLANK", IsBlank, "\xa0", "FALSE"},
      {"ISBLANK", IsBlank, "{,}", "ERROR"},
      {"ISERROR", IsError, "error", "TRUE"},
      {"ISERROR", IsError, "ERROR ", "FALSE"},
      {"ISEVEN", IsEven, "4", "TRUE"},
      {"ISEVEN", IsEven, "-4", "TRUE"},
      {"ISEVEN", IsEven, "3", "FALSE"},
      {"ISEVEN", IsEven, "4.5", "FALSE"},
      {"ISEVEN", IsEven, "4294967296", "FALSE"},
      {"ISEVEN", IsEven, "abc", "FALSE"},
      {"ISEVEN", IsEven, "20000000000000", "ERROR"},
      {"ISODD", IsOdd, "-3", "TRUE"},
      {"ISODD", IsOdd, "2", "FALSE"},
      {"ISODD", IsOdd, "-2147483647", "TRUE"},
      {"ISINTEGER", IsInt, "3.0", "TRUE"},
      {"ISINTEGER", IsInt, "-2147483648", "TRUE"},
      {"ISINTEGER", IsInt, "3000000000", "FALSE"},
      {"ISINTEGER", IsInt, "", "FALSE"},
      {"ISINTEGER", IsInt, "10000000000001", "ERROR"},
      {"ISINTEGER", IsInt, "{1,2}", "ERROR"},
      {"ISNUMBER", IsNumber, "99999999999999999", "TRUE"},
      {"ISNUMBER", IsNumber, " .5 ", "TRUE"},
      {"ISNUMBER", IsNumber, "1e3", "FALSE"},
      {"ISNUMBER", IsNumber, "", "FALSE"},
      {"ISTEXT", IsText, "", "FALSE"},
      {"ISTEXT", IsText, "12a", "TRUE"},
      {"ISTEXT", IsText, "12", "FALSE"},
      {"ISTRUE", IsTrue, "", "FALSE"},
      {"ISTRUE", IsTrue, "True", "TRUE"},
      {"ISTRUE", IsTrue, "0.001", "TRUE"},
      {"ISTRUE", IsTrue, "-1", "FALSE"},
      {"ISTRUE", IsTrue, "20000000000000", "ERROR"},
      {"ISFALSE", IsFalse, "", "FALSE"},
      {"ISFALSE", IsFalse, "0.0", "TRUE"},
      {"ISFALSE", IsFalse, "false", "TRUE"},
      {"ISFALSE", IsFalse, "-2", "FALSE"},
      {"ISFALSE", IsFalse, "-20000000000000", "ERROR"},
      {"ISLOGICAL", IsLog, "", "TRUE"},
      {"ISLOGICAL", IsLog, "0", "TRUE"},
      {"ISLOGICAL", IsLog, "fALSE", "TRUE"},
      {"ISLOGICAL", IsLog, "-1", "FALSE"},
      {"ISLOGICAL", IsLog, "yes", "FALSE"},
      {"ISLOGICAL", IsLog, "20000000000000", "ERROR"},
  };
  for (const UnaryCase& c : cases) EXPECT_EQ(Call(c.op, {c.x}), c.expected) << c.name << "('" << c.x << "')";
}

// Joining a table with a number must read the cells without using up the table, so its notation is
// compared again afterwards.
TEST(Operators, ArgumentsStayUnchanged) {
  Value table = Make("{a,b;c,d}");
  Value number = Make("5");
  Data* sum = Plus(table.get(), number.get());
  EXPECT_EQ(Show(table.get()), "{a,b;c,d}");
  // The result has to be a separate object: sum is freed by hand below, while table and number are
  // freed by their Value holders, and a shared pointer would be freed twice.
  EXPECT_NE(sum, table.get());
  EXPECT_NE(sum, number.get());
  DataFree(sum);
}
