/*
 * Implements the arithmetic, joining and logical operators on values. Plus, Minus and Mult first
 * try a path for whole numbers, where a null result means that the general path must decide, not
 * that an error occurred. The general path reads doubles, applies a checked operation and formats
 * through NumberResult. Plus falls back to StrCat when an operand is not a number, while the other
 * arithmetic operators answer an error. The variants ending in Into change their first operand
 * instead of creating a value.
 */
#include "library/operators.h"

#include <cmath>
#include <string>

#include "core/data.h"
#include "core/memory.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/number_result.h"
#include "library/table_text.h"
#include "library/truth_values.h"

namespace {

using CheckedOp = int (*)(double*, double, double);

Data* ArithmeticOn(double a, double b, CheckedOp op, bool divide) {
  // The divide flag exists so that a zero divisor gets its own error before op runs; the other
  // operations accept b = 0.
  if (divide && b == 0) return DataDivideByZeroError();
  double result = 0;
  if (op(&result, a, b)) return DataOverflowError();
  return NumberResult(result);
}

Data* Arithmetic(const Data* input1, const Data* input2, CheckedOp op, bool divide) {
  double a = 0, b = 0;
  if (Data* error = NumberArguments(input1, input2, &a, &b)) return error;
  return ArithmeticOn(a, b, op, divide);
}

// The text of an operand of a join: its first cell, or a table's cells run together.
std::string JoinText(const Data* input) {
  if (!DataIsTable(input)) return input->first();
  Data* flat = DataConvertToList(input);
  // The text is moved out before the temporary list is freed, so the cells are not copied once
  // more.
  std::string text = std::move(flat->text[0]);
  DataFree(flat);
  return text;
}

using Combine = bool (*)(bool, bool);

// Both operands are read before they are combined, so there is no short circuit: a false first
// operand does not hide an error in the second. A too big number outranks a text without a truth
// value.
Data* Logical(const Data* input1, const Data* input2, Combine combine) {
  if (DataIsTable(input1) || DataIsTable(input2)) return DataTableError();
  int code1 = IsTrueString(input1->first());
  int code2 = IsTrueString(input2->first());
  if (code1 == kTruthTooBig || code2 == kTruthTooBig) return DataNumberTooBigError();
  if (code1 == kTruthNone || code2 == kTruthNone) return DataLogicalInputError();
  bool result = combine(code1 == kTruthHolds, code2 == kTruthHolds);
  // The answer follows the form of the operands: 1 and 0 under And give 0 as a digit, while one
  // word among the operands makes it a DataCreateBool value.
  if (IsLegalNumber(input1->first()) && IsLegalNumber(input2->first())) return DataCreateString(result ? "1" : "0");
  return DataCreateBool(result);
}

// The sum, difference or product of two such numbers is exact while within the limit (below
// 2^53): then it is written as its digits; beyond it the general path reports it.
bool WithinLimit(double whole) { return std::fabs(whole) <= kNumberLimit; }

void WriteWhole(double whole, Data* into) { WriteWholeNumberText(static_cast<long long>(whole), into->text[0]); }

Data* WholeResult(double whole) {
  // Null sends Minus and Mult on to the checked operation, which settles the result beyond the
  // limit.
  if (!WithinLimit(whole)) return nullptr;
  Data* result = DataCreateText();
  WriteWhole(whole, result);
  return result;
}

}  // namespace

Data* PlusWholeNumbers(const Data* input1, const Data* input2) {
  double a = 0, b = 0;
  return ReadWholeNumbers(input1, input2, &a, &b) ? WholeResult(a + b) : nullptr;
}

bool PlusWholeNumbersInto(Data* into, const Data* input2) {
  double a = 0, b = 0;
  // Both operands are read and the sum is tested before the write, so false leaves the text of
  // into for the caller to handle another way.
  if (!ReadWholeNumbers(into, input2, &a, &b) || !WithinLimit(a + b)) return false;
  WriteWhole(a + b, into);
  return true;
}

PlusKind PlusOperands(const Data* input1, const Data* input2, double* a, double* b) {
  if (DataIsTable(input1) || DataIsTable(input2)) return PlusKind::kJoin;
  int code1 = DataReadNumber(input1, a);
  int code2 = DataReadNumber(input2, b);
  // This test precedes the size test, so a word next to a too big number is joined and not
  // refused.
  if (code1 < 0 || code2 < 0) return PlusKind::kJoin;
  if (code1 == kParseTooBig || code2 == kParseTooBig) return PlusKind::kTooBig;
  return PlusKind::kAdd;
}

// Expects kTooBig or kAdd. A kJoin would be added like numbers, so callers must branch to StrCat
// before calling.
Data* PlusNumbers(PlusKind kind, double a, double b) {
  if (kind == PlusKind::kTooBig) return DataNumberTooBigError();
  return ArithmeticOn(a, b, AddWithErrorCheck, false);
}

Data* Plus(const Data* input1, const Data* input2) {
  // The whole-number sum is tried first; on null the operands are read again and classified.
  if (Data* sum = PlusWholeNumbers(input1, input2)) return sum;
  double a = 0, b = 0;
  PlusKind kind = PlusOperands(input1, input2, &a, &b);
  return kind == PlusKind::kJoin ? StrCat(input1, input2) : PlusNumbers(kind, a, b);
}

Data* Minus(const Data* input1, const Data* input2) {
  double a = 0, b = 0;
  if (ReadWholeNumbers(input1, input2, &a, &b))
    if (Data* difference = WholeResult(a - b)) return difference;
  return Arithmetic(input1, input2, SubtractWithErrorCheck, false);
}

Data* Mult(const Data* input1, const Data* input2) {
  double a = 0, b = 0;
  if (ReadWholeNumbers(input1, input2, &a, &b))
    if (Data* product = WholeResult(a * b)) return product;
  return Arithmetic(input1, input2, MultiplyWithErrorCheck, false);
}

// Has no whole-number path, since a quotient such as 7 / 2 carries a fraction.
Data* Div(const Data* input1, const Data* input2) { return Arithmetic(input1, input2, DivideWithErrorCheck, true); }

Data* StrCat(const Data* input1, const Data* input2) {
  std::string text = JoinText(input1);
  std::string second = JoinText(input2);
  // The combined size is checked before the append makes the text grow.
  CheckAllocation(text.size() + second.size(), "StrCat");
  text += second;
  return DataSetNoCopy(DataCreateText(), std::move(text));
}

Data* StrCatInto(Data* into, const Data* input2) {
  // A one-cell operand is appended as it stands, without a copy of its text first.
  std::string joined = DataIsTable(input2) ? JoinText(input2) : std::string();
  // Refers either to the local joined text or straight to the cell of input2, so joined has to
  // live until the append is done.
  const std::string& second = DataIsTable(input2) ? joined : input2->first();
  std::string& text = into->text[0];
  CheckAllocation(text.size() + second.size(), "StrCat");
  text += second;
  return into;
}

Data* And(const Data* input1, const Data* input2) {
  return Logical(input1, input2, [](bool a, bool b) { return a && b; });
}

Data* Or(const Data* input1, const Data* input2) {
  return Logical(input1, input2, [](bool a, bool b) { return a || b; });
}

Data* NAnd(const Data* input1, const Data* input2) {
  return Logical(input1, input2, [](bool a, bool b) { return !(a && b); });
}

Data* NOr(const Data* input1, const Data* input2) {
  return Logical(input1, input2, [](bool a, bool b) { return !(a || b); });
}

Data* XOr(const Data* input1, const Data* input2) {
  // With both operands already reduced to bool, inequality is exclusive or: 1 and 1 give 0, 1 and
  // 0 give 1.
  return Logical(input1, input2, [](bool a, bool b) { return a != b; });
}

Data* Not(const Data* input) {
  if (DataIsTable(input)) return DataTableError();
  int code = IsTrueString(input->first());
  if (code == kTruthTooBig) return DataNumberTooBigError();
  // Any code other than the two truth outcomes is refused, so the negation below sees just true or
  // false.
  if (code != kTruthHolds && code != kTruthFails) return DataLogicalInputError();
  bool result = code != kTruthHolds;
  // The number form is kept: 0 gives 1, while a truth word gives a DataCreateBool value.
  if (IsLegalNumber(input->first())) return DataCreateString(result ? "1" : "0");
  return DataCreateBool(result);
}

Data* Abs(const Data* input1) {
  double value = 0;
  if (Data* error = NumberArgument(input1, &value)) return error;
  return NumberResult(value < 0 ? -value : value);
}

Data* Sign(const Data* input1) {
  double value = 0;
  if (Data* error = NumberArgument(input1, &value)) return error;
  // The three answers are fixed texts, so no number formatting is needed, and a negative zero
  // falls through to 0.
  return DataCreateString(value < 0 ? "-1" : (value > 0 ? "1" : "0"));
}
