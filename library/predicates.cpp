/*
 * Answers questions about a single value by reducing its text to a small code and the code to a
 * truth value. The whole-number tests share one reader and one wrapper and differ only in the
 * lambda they pass; the truth tests share a wrapper in the same way. Each predicate refuses a
 * table before it reads the first cell.
 */
#include "library/predicates.h"

#include <cstdint>

#include "core/data.h"
#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/table_text.h"
#include "library/truth_values.h"

namespace {

// What a whole-number predicate sees: no whole 32-bit number, a number too big, or the number.
enum class Whole { kNo, kTooBig, kYes };

// Sets *number only together with kYes. Legality is tested first, so a text that is no number
// gives kNo and is never parsed.
Whole ReadWhole(const Data* input, int32_t* number) {
  if (!IsLegalNumber(input->first())) return Whole::kNo;
  double value = 0;
  if (ParseNumberWithErrorCheck(&value, input->first()) == kParseTooBig) return Whole::kTooBig;
  // A legal number such as 2.5 ends here as kNo; what passes fits the 32-bit cast below.
  if (!IsLongTest(value)) return Whole::kNo;
  *number = static_cast<int32_t>(value);
  return Whole::kYes;
}

template <typename Test>
Data* WholePredicate(const Data* input, Test test) {
  if (DataIsTable(input)) return DataTableError();
  int32_t number = 0;
  Whole whole = ReadWhole(input, &number);
  if (whole == Whole::kTooBig) return DataNumberTooBigError();
  // The kYes test must come first: a text such as "abc" leaves number at 0, which the test of
  // IsEven would accept.
  return DataCreateBool(whole == Whole::kYes && test(number));
}

// Maps a truth code: too big gives "ERROR", else "TRUE" when `holds` says so.
template <typename Holds>
Data* TruthPredicate(const Data*, int code, Holds holds) {
  if (code == kTruthTooBig) return DataNumberTooBigError();
  return DataCreateBool(holds(code));
}

}  // namespace

Data* IsBlank(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  // An empty text never enters the loop and so counts as blank.
  for (char c : input1->first())
    if (!IsAsciiSpace(static_cast<unsigned char>(c))) return DataCreateFalse();
  return DataCreateTrue();
}

Data* IsError(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  return DataCreateBool(IsErrorString(input1->first()));
}

Data* IsEven(const Data* input1) {
  return WholePredicate(input1, [](int32_t n) { return n % 2 == 0; });
}

Data* IsOdd(const Data* input1) {
  // In C++ -3 % 2 is -1, so a comparison with 1 would miss negative odd numbers.
  return WholePredicate(input1, [](int32_t n) { return n % 2 != 0; });
}

Data* IsInt(const Data* input1) {
  return WholePredicate(input1, [](int32_t) { return true; });
}

Data* IsNumber(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  return DataCreateBool(IsLegalNumber(input1->first()));
}

Data* IsText(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  return DataCreateBool(!input1->first().empty() && !IsLegalNumber(input1->first()));
}

Data* IsTrue(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  return TruthPredicate(input1, IsTrueString(input1->first()), [](int code) { return code == kTruthHolds; });
}

Data* IsFalse(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  return TruthPredicate(input1, IsFalseString(input1->first()), [](int code) { return code == kTruthHolds; });
}

Data* IsLog(const Data* input1) {
  if (DataIsTable(input1)) return DataTableError();
  // Either definite outcome makes the text a truth value; a text that is neither gives "FALSE".
  return TruthPredicate(input1, IsTrueString(input1->first()),
                        [](int code) { return code == kTruthHolds || code == kTruthFails; });
}
