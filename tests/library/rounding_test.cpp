/*
 * Checks the rounding functions and the number formatter, whose answers are texts, so trailing
 * zeros, signs and commas count as much as the value. The whole-number functions come first, then
 * RoundSig, which keeps a chosen number of decimals, then Format2 and Format3 with a style name
 * and, for Format3, the decimals. PutCommas is tested alone because it takes a plain text, not a
 * Data value.
 */
#include "library/rounding.h"

#include <gtest/gtest.h>

#include "library/number_format.h"
#include "tests/library/case_table.h"

// Round sends halves upward, not away from zero: 2.5 gives 3 but -2.5 gives -2. RoundDwn and
// RoundUp go toward minus and plus infinity, so -2.1 gives -3 and -2. Near the limit,
// 9999999999999.6 plus a half is 10000000000000.1, past 1e13, and the answer is "ERROR". A
// negative value rounded to nothing is written "0".
TEST(Rounding, WholeNumbers) {
  ExpectAll({
      {ROW(Round, {"2.5"}), "3"},
      {ROW(Round, {"-2.5"}), "-2"},
      {ROW(Round, {"-2.6"}), "-3"},
      {ROW(Round, {"-0.4"}), "0"},
      {ROW(Round, {"9999999999999.4"}), "9999999999999"},
      {ROW(Round, {"9999999999999.6"}), "ERROR"},
      {ROW(Round, {"6000000000.5"}), "6000000001"},
      {ROW(RoundDwn, {"-2.1"}), "-3"},
      {ROW(RoundDwn, {"-0.5"}), "-1"},
      {ROW(RoundDwn, {"-10000000000000"}), "-10000000000000"},
      {ROW(RoundUp, {"-2.1"}), "-2"},
      {ROW(RoundUp, {"2.1"}), "3"},
      {ROW(RoundUp, {"-0.5"}), "0"},
      {ROW(RoundUp, {"5000000000"}), "5000000000"},
      {ROW(RoundUp, {"10000000000000"}), "10000000000000"},
      {ROW(RoundUp, {"9999999999999.5"}), "ERROR"},
      {ROW(Round, {""}), "ERROR"},
      {ROW(Round, {"1e3"}), "ERROR"},
      {ROW(RoundUp, {kTable}), "ERROR"},
      {ROW(RoundDwn, {"10000000000001"}), "ERROR"},
  });
}

// REven and ROdd drop the fraction and then add 1 if the parity is wrong: 2.7 becomes 2 and stays,
// 3.2 becomes 3 and then 4, -3 becomes -2. The Up and Dwn forms first round in their own direction
// and then step once more that way: RUpEven takes 2.5 to 3 and on to 4, RDwnEven takes -2.3 to -3
// and on to -4. That extra step can cross the limit, as for ROdd of 10000000000000.
TEST(Rounding, EvenAndOdd) {
  ExpectAll({
      {ROW(REven, {"3"}), "4"},
      {ROW(REven, {"-3"}), "-2"},
      {ROW(REven, {"4"}), "4"},
      {ROW(REven, {"2.7"}), "2"},
      {ROW(REven, {"3.2"}), "4"},
      {ROW(REven, {"-0.5"}), "0"},
      {ROW(REven, {"-2.7"}), "-2"},
      {ROW(REven, {"6000000000"}), "6000000000"},
      {ROW(REven, {"9999999999999.5"}), "ERROR"},
      {ROW(RDwnEven, {"3"}), "2"},
      {ROW(RDwnEven, {"-2.3"}), "-4"},
      {ROW(RDwnEven, {"3.5"}), "2"},
      {ROW(RDwnEven, {"2.5"}), "2"},
      {ROW(RUpEven, {"3"}), "4"},
      {ROW(RUpEven, {"-2.3"}), "-2"},
      {ROW(RUpEven, {"2.5"}), "4"},
      {ROW(RUpEven, {"-3.5"}), "-2"},
      {ROW(ROdd, {"2"}), "3"},
      {ROW(ROdd, {"0"}), "1"},
      {ROW(ROdd, {"-2"}), "-1"},
      {ROW(ROdd, {"3.7"}), "3"},
      {ROW(ROdd, {"-3.7"}), "-3"},
      {ROW(ROdd, {"5"}), "5"},
      {ROW(ROdd, {"10000000000000"}), "ERROR"},
      {ROW(RUpOdd, {"2.3"}), "3"},
      {ROW(RUpOdd, {"-2.3"}), "-1"},
      {ROW(RUpOdd, {"2"}), "3"},
      {ROW(RUpOdd, {"3.5"}), "5"},
      {ROW(RDwnOdd, {"2"}), "1"},
      {ROW(RDwnOdd, {"-2.3"}), "-3"},
      {ROW(RDwnOdd, {"4.5"}), "3"},
      {ROW(RDwnOdd, {"-10000000000000"}), "ERROR"},
      {ROW(RDwnOdd, {"x"}), "ERROR"},
  });
}

// The second argument counts decimals. Halves go away from zero, so -2.5 gives -3 where Round
// gives -2. 2.675 must give 2.68 although the nearest double lies below it, which is why the
// digits are rounded as text.
TEST(Rounding, RoundSigWorksOnTheDigits) {
  // Leading zeros survive unless a carry changes the integer part: 007.5 stays, 007.96 becomes
  // 8.0. The minus sign is dropped when only zeros remain, so -0.001 gives 0.00.
  ExpectAll({
      {ROW(RoundSig, {"2.449", "2"}), "2.45"},
      {ROW(RoundSig, {"2.444", "2"}), "2.44"},
      {ROW(RoundSig, {"2.675", "2"}), "2.68"},
      {ROW(RoundSig, {"1.005", "2"}), "1.01"},
      {ROW(RoundSig, {"2.5", "0"}), "3"},
      {ROW(RoundSig, {"-2.5", "0"}), "-3"},
      {ROW(RoundSig, {"-0.4", "0"}), "0"},
      {ROW(RoundSig, {"-0.5", "0"}), "-1"},
      {ROW(RoundSig, {"-.5", "0"}), "-1"},
      {ROW(RoundSig, {"-0.001", "2"}), "0.00"},
      {ROW(RoundSig, {"-0.96", "1"}), "-1.0"},
      {ROW(RoundSig, {"-0.05", "1"}), "-0.1"},
      {ROW(RoundSig, {".5", "0"}), "1"},
      {ROW(RoundSig, {"12.", "2"}), "12.00"},
      {ROW(RoundSig, {"007.5", "1"}), "007.5"},
      {ROW(RoundSig, {"007.96", "1"}), "8.0"},
      {ROW(RoundSig, {"-007.4", "0"}), "-007"},
      {ROW(RoundSig, {"-000.4", "0"}), "000"},
      {ROW(RoundSig, {" 5 ", "2"}), "5.00"},
      {ROW(RoundSig, {"5", "3"}), "5.000"},
      {ROW(RoundSig, {"1.999", "2"}), "2.00"},
      {ROW(RoundSig, {"9999999999.99", "1"}), "10000000000.0"},
      {ROW(RoundSig, {"9999999999999.9", "0"}), "10000000000000"},
      {ROW(RoundSig, {"0.12345678999", "10"}), "0.1234567900"},
      {ROW(RoundSig, {"0.1234567890123456789", "18"}), "0.123456789012345679"},
      {ROW(RoundSig, {"5", "-1"}), "ERROR"},
      {ROW(RoundSig, {"5", "1.5"}), "ERROR"},
      {ROW(RoundSig, {"abc", "1"}), "ERROR"},
      {ROW(RoundSig, {"5", ""}), "ERROR"},
      {ROW(RoundSig, {"10000000000001", "1"}), "ERROR"},
      {ROW(RoundSig, {kTable, "1"}), "ERROR"},
      {ROW(RoundSig, {"1", kTable}), "ERROR"},
  });
}

// The decimals and the result have fixed sizes; beyond them the answer is "ERROR".
TEST(Rounding, RoundSigRefusesWhatItCannotWrite) {
  // The accepted rows fit digits plus point plus decimals of at most 100, the point being counted
  // even without decimals: 1 + 1 + 98 and 51 + 1 + 48 pass, 100 + 1 + 0 and 99 + 1 + 1 do not.
  // Zeros make the texts long while the value stays far below 1e13.
  std::string ninety_eight(98, '0');
  std::string zeros99(99, '0');
  ExpectAll({
      {ROW(RoundSig, {"1", "98"}), "1." + ninety_eight},
      {ROW(RoundSig, {"1", "99"}), "ERROR"},
      {ROW(RoundSig, {"1", "2000000000"}), "ERROR"},
      {ROW(RoundSig, {zeros99, "0"}), zeros99},
      {ROW(RoundSig, {"0" + zeros99, "0"}), "ERROR"},
      {ROW(RoundSig, {zeros99, "1"}), "ERROR"},
      {ROW(RoundSig, {std::string(50, '0') + "1", "48"}), std::string(50, '0') + "1." + std::string(48, '0')},
  });
}

// Without a count, COMMA and LEDGER write two decimals, PERCENT none, and NORMAL up to ten with
// trailing zeros dropped. Rounding precedes the commas, so 999.996 becomes 1,000.00. LEDGER puts
// negatives in parentheses, but not -0.001, which has already rounded to 0.00.
TEST(NumberFormat, Styles) {
  ExpectAll({
      {ROW(Format2, {"1234.5", "COMMA"}), "1,234.50"},
      {ROW(Format3, {"1234567", "comma", "0"}), "1,234,567"},
      {ROW(Format3, {"123", "COMMA", "0"}), "123"},
      {ROW(Format3, {"-123456.789", "COMMA", "3"}), "-123,456.789"},
      {ROW(Format3, {"-123", "COMMA", "0"}), "-123"},
      {ROW(Format3, {"999.996", "COMMA", "2"}), "1,000.00"},
      {ROW(Format2, {"-1234.5", "LEDGER"}), "(1,234.50)"},
      {ROW(Format2, {"1234.5", "LEDGER"}), "1,234.50"},
      {ROW(Format3, {"-0.001", "LEDGER", "2"}), "0.00"},
      {ROW(Format2, {"0.256", "PERCENT"}), "26%"},
      {ROW(Format3, {"0.256", "PERCENT", "1"}), "25.6%"},
      {ROW(Format3, {"12345", "PERCENT", "0"}), "1234500%"},
      {ROW(Format3, {"-0.5", "percent", "2"}), "-50.00%"},
      {ROW(Format2, {"2.5", "NORMAL"}), "2.5"},
      {ROW(Format2, {"2.50", "normal"}), "2.5"},
      {ROW(Format2, {"1.23456789012", "NORMAL"}), "1.2345678901"},
      {ROW(Format3, {"2.5", "NORMAL", "2"}), "2.50"},
      {ROW(Format3, {"2.675", "NORMAL", "2"}), "2.68"},
      {ROW(Format3, {"1.5", "NORMAL", "0"}), "2"},
  });
}

// PERCENT multiplies by 100 under the same limit: 200000000000 is a valid argument, but 2e13 is
// not a valid product.
TEST(NumberFormat, Refusals) {
  ExpectAll({
      {ROW(Format2, {"1.5", "DOLLARS"}), "ERROR"},
      {ROW(Format3, {"1.5", "DOLLARS", "2"}), "ERROR"},
      {ROW(Format2, {"abc", "NORMAL"}), "ERROR"},
      {ROW(Format2, {"", "COMMA"}), "ERROR"},
      {ROW(Format3, {"1.5", "COMMA", "-1"}), "ERROR"},
      {ROW(Format3, {"1.5", "COMMA", "1.5"}), "ERROR"},
      {ROW(Format3, {"1.5", "COMMA", "x"}), "ERROR"},
      {ROW(Format3, {"1.5", "COMMA", "20000000000000"}), "ERROR"},
      {ROW(Format3, {"1.5", "NORMAL", "5000"}), "ERROR"},
      {ROW(Format2, {"20000000000000", "NORMAL"}), "ERROR"},
      {ROW(Format3, {"20000000000000", "COMMA", "0"}), "ERROR"},
      {ROW(Format2, {"200000000000", "PERCENT"}), "ERROR"},
      {ROW(Format2, {kTable, "NORMAL"}), "ERROR"},
      {ROW(Format2, {"1", kTable}), "ERROR"},
      {ROW(Format3, {"1", "COMMA", kTable}), "ERROR"},
  });
}

// Groups of three are counted leftward from the point, or from the end without one. Leading zeros
// count as digits, a minus sign gets no comma after it, and the decimals stay as they are.
TEST(NumberFormat, CommasGoBetweenGroupsOfTheIntegerPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234567.1234", "1,234,567.1234"}, {"-1000", "-1,000"},   {"100", "100"},       {"", ""},
      {"0001234", "0,001,234"},           {"12345.", "12,345."}, {".12345", ".12345"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PutCommas(in), want) << in;
}
