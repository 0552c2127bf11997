// The arithmetic, join and logical operators of expressions, ABS and SIGN. Each returns a new
// one-cell value and never changes its arguments, but for the ...Into forms.
#pragma once

#include "core/data.h"
#include "core/number_model.h"
#include "library/table_text.h"

// Both values one-cell plain whole numbers, read into *a and *b: the usual operands of a count
// or an index, taken without the general tests.
inline bool ReadWholeNumbers(const Data* input1, const Data* input2, double* a, double* b) {
  return !DataIsTable(input1) && !DataIsTable(input2) && ReadPlainWholeNumber(input1->first(), a) &&
         ReadPlainWholeNumber(input2->first(), b);
}

// a + b: the sum of two number texts; any table or text that is no number joins them as text.
Data* Plus(const Data* input1, const Data* input2);
// a + b of two plain whole numbers whose sum is within the limit, the usual step of a count, on
// a short path; null for every other case. Minus and Mult take the same path.
Data* PlusWholeNumbers(const Data* input1, const Data* input2);
// The same sum written into `into` itself, a value its caller may change: true when it was that
// case, else `into` is left as it was.
bool PlusWholeNumbersInto(Data* into, const Data* input2);
// What a + b does; for kAdd the two numbers are in *a and *b.
enum class PlusKind { kAdd, kJoin, kTooBig };
PlusKind PlusOperands(const Data* input1, const Data* input2, double* a, double* b);
// What a + b of kAdd or kTooBig gives.
Data* PlusNumbers(PlusKind kind, double a, double b);
Data* Minus(const Data* input1, const Data* input2);
Data* Mult(const Data* input1, const Data* input2);
Data* Div(const Data* input1, const Data* input2);
// CONCAT: a's text followed by b's; a table counts as its cells run together.
Data* StrCat(const Data* input1, const Data* input2);
// The same join written into `into` itself, a one-cell text value its caller may change.
Data* StrCatInto(Data* into, const Data* input2);

// Truth values: "TRUE"/"FALSE" in any case, numbers (above 0 true) and the empty value (false).
// The result is "1"/"0" when both operands are number texts, else "TRUE"/"FALSE".
Data* And(const Data* input1, const Data* input2);
Data* Or(const Data* input1, const Data* input2);
Data* NAnd(const Data* input1, const Data* input2);
Data* NOr(const Data* input1, const Data* input2);
Data* XOr(const Data* input1, const Data* input2);
Data* Not(const Data* input);

Data* Abs(const Data* input1);
Data* Sign(const Data* input1);  // "-1", "0" or "1"
