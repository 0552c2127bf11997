/*
 * Each comparison picks a text comparator, a numeric relation where it has one, and the answer for
 * tables, and hands them to one of two shared routines. The mixed forms try to read both operands
 * as numbers and fall back to the text routine when either is not one; the text forms go there
 * directly. The operands are only read, and no state is kept between calls.
 */
#include "library/comparisons.h"

#include "core/data.h"
#include "core/number_model.h"
#include "library/comparators.h"
#include "library/table_text.h"

namespace {

// Not inlined: as the text case of the comparisons below it would make their number case save
// registers and stack it never uses.
[[gnu::noinline]] Data* TextComparison(const Data* input1, const Data* input2, Comparator text, bool table_answer) {
  if (DataIsTable(input1) || DataIsTable(input2)) return DataCreateBool(table_answer);
  return DataCreateBool(text(input1->first(), input2->first()));
}

// A template, so that each comparison's relation is compiled into it rather than called.
template <typename Relation>
Data* MixedComparison(const Data* input1, const Data* input2, Comparator text, Relation relation, bool table_answer) {
  if (DataIsTable(input1) || DataIsTable(input2)) return DataCreateBool(table_answer);
  double x = 0, y = 0;
  int code1 = DataReadNumber(input1, &x);
  int code2 = DataReadNumber(input2, &y);
  // One operand that is no number is enough to compare both as text. This test comes before the
  // size test, so a word against an oversized number is still compared as text.
  if (code1 < 0 || code2 < 0) return TextComparison(input1, input2, text, table_answer);
  // This fixed answer bypasses both the relation and table_answer, so NotEqual gives "FALSE" here
  // just as Equal does.
  if (code1 == kParseTooBig || code2 == kParseTooBig) return DataCreateFalse();
  return DataCreateBool(relation(x, y));
}

}  // namespace

Data* Equal(const Data* input1, const Data* input2) {
  return MixedComparison(
      input1, input2, StringEqualTo, [](double a, double b) { return a == b; }, false);
}

Data* NotEqual(const Data* input1, const Data* input2) {
  return MixedComparison(
      input1, input2, StringNotEqualTo, [](double a, double b) { return a != b; }, true);
}

Data* GreatrTh(const Data* input1, const Data* input2) {
  return MixedComparison(
      input1, input2, StringGreaterThan, [](double a, double b) { return a > b; }, false);
}

Data* GThEqual(const Data* input1, const Data* input2) {
  return MixedComparison(
      input1, input2, StringGreaterThanEqualTo, [](double a, double b) { return a >= b; }, false);
}

Data* LessTh(const Data* input1, const Data* input2) {
  return MixedComparison(
      input1, input2, StringLessThan, [](double a, double b) { return a < b; }, false);
}

Data* LThEqual(const Data* input1, const Data* input2) {
  return MixedComparison(
      input1, input2, StringLessThanEqualTo, [](double a, double b) { return a <= b; }, false);
}

Data* TextEq(const Data* input1, const Data* input2) { return TextComparison(input1, input2, StringEqualTo, false); }
Data* TextNEq(const Data* input1, const Data* input2) { return TextComparison(input1, input2, StringNotEqualTo, true); }
// The text forms never read numbers: 10 against 9 is "FALSE" here because the character 1 sorts
// before 9, while GreatrTh answers "TRUE".
Data* TGreatTh(const Data* input1, const Data* input2) {
  return TextComparison(input1, input2, StringGreaterThan, false);
}
Data* TGreatTE(const Data* input1, const Data* input2) {
  return TextComparison(input1, input2, StringGreaterThanEqualTo, false);
}
Data* TLessTh(const Data* input1, const Data* input2) { return TextComparison(input1, input2, StringLessThan, false); }
Data* TLessTE(const Data* input1, const Data* input2) {
  return TextComparison(input1, input2, StringLessThanEqualTo, false);
}
