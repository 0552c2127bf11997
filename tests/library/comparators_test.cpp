/*
 * Checks the functions that classify and compare cell texts, and a few on whole tables. Truth
 * values, text order, matching and number comparison are driven by tables of inputs with their
 * expected codes. An absent text and a present but empty one are different inputs, and several
 * answers depend on which is given. The last tests flatten and measure small tables and check that
 * the error constructors yield recognised error values.
 */
#include "library/comparators.h"

#include <gtest/gtest.h>

#include "library/error_values.h"
#include "library/table_text.h"
#include "library/truth_values.h"
#include "tests/library/value_notation.h"

// The codes are 1 for yes, 0 for no, -1 for a text that is no truth value and 2 for a number too
// large in size. Negative numbers give -1, yet "-0" counts as 0 and so as false. The two functions
// are not opposites: they agree on -1 and 2, and both answer 0 for an absent text.
TEST(TruthValues, Codes) {
  struct Case {
    TextArg text;
    int is_true;
    int is_false;
  };
  const Case cases[] = {
      {"true", 1, 0},
      {"FALSE", 0, 1},
      {"0", 0, 1},
      {"0.5", 1, 0},
      {"-1", -1, -1},
      {"7", 1, 0},
      {"-2", -1, -1},
      {"ERROR", -1, -1},
      {" TRUE", -1, -1},
      {"20000000000000", 2, 2},
      {"-20000000000000", 2, 2},
      {" 0 ", 0, 1},
      {"-0", 0, 1},
      {TextArg::Present(""), -1, -1},  // a present empty text is no truth value
      {TextArg(), 0, 0},               // absent: how an empty cell is held
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTrueString(c.text), c.is_true) << '"' << c.text.view() << '"' << c.text.absent();
    EXPECT_EQ(IsFalseString(c.text), c.is_false) << '"' << c.text.view() << '"' << c.text.absent();
  }
  // A cell passes as absent when it is empty.
  EXPECT_EQ(IsTrueString(std::string()), 0);
  // Case is ignored, but the whole text has to match, so ERRORS is no error.
  EXPECT_EQ(IsErrorString("eRRor"), 1);
  EXPECT_EQ(IsErrorString(""), 0);
  EXPECT_EQ(IsErrorString("ERRORS"), 0);
}

// Letters are compared as capitals: "Zeta" sorts before "_x" because Z is 0x5A and _ is 0x5F,
// whereas a small z would come after it. Only ASCII letters are folded, so \xe9 and \xc9 differ,
// and bytes count as unsigned, which puts \xe9 after Z. Digits are plain text here: "10" is less
// than "9".
TEST(Comparators, TextOrder) {
  struct Case {
    TextArg a, b;
    int order;  // -1 a < b, 0 equal, 1 a > b
  };
  const Case cases[] = {
      {"abc", "ABC", 0}, {"Zeta", "_x", -1}, {TextArg(), "a", -1}, {"", "a", -1},   {TextArg(), "", 0},
      {"ab", "abc", -1}, {"\xe9", "Z", 1},   {"\xe9", "\xc9", 1},  {"10", "9", -1}, {"a", "B", -1},
  };
  for (const Case& c : cases) {
    std::string pair = std::string(c.a.view()) + " / " + std::string(c.b.view());
    // All six comparators are checked against the one order value, so they cannot contradict each
    // other on a pair.
    EXPECT_EQ(StringEqualTo(c.a, c.b), c.order == 0) << pair;
    EXPECT_EQ(StringNotEqualTo(c.a, c.b), c.order != 0) << pair;
    EXPECT_EQ(StringLessThan(c.a, c.b), c.order < 0) << pair;
    EXPECT_EQ(StringLessThanEqualTo(c.a, c.b), c.order <= 0) << pair;
    EXPECT_EQ(StringGreaterThan(c.a, c.b), c.order > 0) << pair;
    EXPECT_EQ(StringGreaterThanEqualTo(c.a, c.b), c.order >= 0) << pair;
  }
}

// An absent pattern matches any text, even an absent one, and a pattern longer than the text does
// not match at its start or end. The negated forms are not plain opposites: for an absent text and
// a present empty pattern both "any" and "not any" answer 0.
TEST(Comparators, Matches) {
  struct Case {
    const char* name;
    Comparator cmp;
    TextArg a, b;
    int expected;
  };
  // The two kinds of empty argument are named here because the cases give them different answers.
  const TextArg absent;
  const TextArg empty = TextArg::Present("");
  const Case cases[] = {
      {"any", StringAnyMatch, "Hello", "ELL", 1},
      {"any", StringAnyMatch, "Hello", "xyz", 0},
      {"any", StringAnyMatch, "Hello", absent, 1},
      {"any", StringAnyMatch, absent, absent, 1},
      {"any", StringAnyMatch, "Hello", empty, 1},
      {"any", StringAnyMatch, absent, empty, 0},
      {"any", StringAnyMatch, empty, empty, 0},
      {"any", StringAnyMatch, absent, "a", 0},
      {"not any", StringNotAnyMatch, "Hello", "ELL", 0},
      {"not any", StringNotAnyMatch, "Hello", "z", 1},
      {"not any", StringNotAnyMatch, "Hello", absent, 0},
      {"not any", StringNotAnyMatch, absent, empty, 0},
      {"first", StringFirstMatch, "Hello", "hE", 1},
      {"first", StringFirstMatch, "Hello", "el", 0},
      {"first", StringFirstMatch, "", absent, 1},
      {"first", StringFirstMatch, "He", "Hello", 0},
      {"not first", StringNotFirstMatch, "Hello", "el", 1},
      {"not first", StringNotFirstMatch, "Hello", absent, 0},
      {"end", StringEndMatch, "Hello", "LLO", 1},
      {"end", StringEndMatch, "a", "ba", 0},
      {"end", StringEndMatch, "a", absent, 1},
      {"not end", StringNotEndMatch, absent, absent, 0},
      {"not end", StringNotEndMatch, "a", "ba", 1},
      {"not end", StringNotEndMatch, "Hello", "lo", 0},
      {"not end", StringNotEndMatch, "Hello", "x", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.cmp(c.a, c.b), c.expected) << c.name << " '" << c.a.view() << "' '" << c.b.view() << "'";
}

TEST(Comparators, Numbers) {
  // Each row: the nine number comparators' answers for one pair, in the order
  // <, <Sort, >, >Sort, =, =Sort, !=, >=, <=.
  const Comparator cmps[] = {NumberLessThan,       NumberLessThanSort, NumberGreaterThan, NumberGreaterThanSort,
                             NumberEqualTo,        NumberEqualToSort,  NumberNotEqualTo,  NumberGreaterThanEqualTo,
                             NumberLessThanEqualTo};
  struct Case {
    const char* a;
    const char* b;
    int expected[9];
  };
  // Numbers compare by value, so "1.0" equals "1" and "2" is less than "10". If either side is no
  // number, the plain order comparators answer 0, while the Sort forms fall back to an order: "10"
  // comes before "9a", and "b" after "a". Then != is not the opposite of = either: for "10" and
  // "9a" both are 0. Equal texts such as "abc" and "ABC" satisfy =, but not =Sort.
  const Case cases[] = {
      {"1.0", "1", {0, 0, 0, 0, 1, 1, 0, 1, 1}},
      {" 5", "5.", {0, 0, 0, 0, 1, 1, 0, 1, 1}},
      {"-0", "0", {0, 0, 0, 0, 1, 1, 0, 1, 1}},
      {"2", "10", {1, 1, 0, 0, 0, 0, 1, 0, 1}},
      {"abc", "ABC", {0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"10", "9a", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"b", "a", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"5", "20000000000000", {1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"-20000000000000", "5", {0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"20000000000000", "20000000000000", {0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"", "0", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(cmps[i](c.a, c.b) != 0, c.expected[i] != 0) << "comparator " << i << " '" << c.a << "' '" << c.b << "'";
}

// Flattening joins the cells row by row into one text and skips empty ones, so a,,c and d,ee,
// become "acdee". The measured length is one more than the characters: 5 give 6, and the single
// "x" gives 2. One row with two cells already counts as a table, a single cell does not.
TEST(TableText, FlattenAndMeasure) {
  Value table = Make("{a,,c;d,ee,}");
  EXPECT_EQ(DataIsTable(table.get()), 1);
  EXPECT_EQ(DataStringLength(table.get()), 6);
  Value flat(DataConvertToList(table.get()));
  EXPECT_EQ(Show(flat.get()), "acdee");
  Value empty = Make("{,;,}");
  Value flat_empty(DataConvertToList(empty.get()));
  EXPECT_EQ(DataIsEmpty(flat_empty.get()), 1);
  Value single = Make("x");
  EXPECT_EQ(DataIsTable(single.get()), 0);
  EXPECT_EQ(DataStringLength(single.get()), 2);
  Value row = Make("{a,b}");
  EXPECT_EQ(DataIsTable(row.get()), 1);
}

TEST(ErrorValues, EveryConstructorGivesError) {
  // The constructors share one signature, so they can be listed as function pointers; a new one is
  // covered only once it is added here.
  Data* (*const constructors[])() = {
      DataTableError,
      DataNumberError,
      DataNumberTooBigError,
      DataDivideByZeroError,
      DataOverflowError,
      DataLogicalInputError,
      DataIntegerError,
      DataPosIntegerError,
      DataArg1LessArg2Error,
      DataPosNumberError,
      DataOneRangeError,
      DataDomainError,
      DataRangeError,
      DataUnknownFormatError,
      DataIncompatibleFormatError,
      DataZeroOrPosIntegerError,
      DataDateOutOfBoundsError,
      DataMinuteOffsetError,
      DataHourOffsetError,
      DataDayOffsetError,
      DataWeekOffsetError,
      DataMonthOffsetError,
      DataYearOffsetError,
      DataIllegalDateError,
      DataIllegalTimeError,
      DataTableRangeError,
      DataTableIndexError,
  };
  for (auto constructor : constructors) {
    // A fresh value is built for each constructor and must be recognised as an error while not
    // being locked.
    Value error(constructor());
    EXPECT_EQ(DataIsError(error.get()), 1);
    EXPECT_EQ(DataIsLocked(error.get()), 0);
  }
}
