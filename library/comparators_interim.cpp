// Interim comparators for the table built-ins; replaced by the number model's own code.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/mystring.h"
#include "library/comparators_interim.h"

namespace {
// A null pointer is the absent text; a string_view must not be built from it, so it becomes an
// empty view, and from here on absent and empty look alike.
std::string_view T(const char* s) { return s ? std::string_view(s) : std::string_view(); }
// Compares upper-cased copies, so "pear" equals "PEAR" and the arguments stay untouched.
int Cmp(const char* a, const char* b) { return mystrcmp(GetUpperString(T(a)), GetUpperString(T(b))); }
std::string Up(const char* s) { return GetUpperString(T(s)); }
// 0 both numbers within the limit, 1 not both numbers, 2 first too big, 3 second too big.
int Nums(const char* a, const char* b, double* x, double* y) {
  // Callers leave x and y uninitialised and may read them only after 0, since results 1 and 2
  // return before both are parsed. Two too big numbers give 2.
  if (!IsLegalNumber(T(a)) || !IsLegalNumber(T(b))) return 1;
  if (ParseNumberWithErrorCheck(x, T(a)) == 2) return 2;
  if (ParseNumberWithErrorCheck(y, T(b)) == 2) return 3;
  return 0;
}
}  // namespace

int StringEqualTo(const char* a, const char* b) { return Cmp(a, b) == 0; }
int StringNotEqualTo(const char* a, const char* b) { return Cmp(a, b) != 0; }
int StringLessThan(const char* a, const char* b) { return Cmp(a, b) < 0; }
int StringLessThanEqualTo(const char* a, const char* b) { return Cmp(a, b) <= 0; }
int StringGreaterThan(const char* a, const char* b) { return Cmp(a, b) > 0; }
int StringGreaterThanEqualTo(const char* a, const char* b) { return Cmp(a, b) >= 0; }
int StringAnyMatch(const char* a, const char* b) {
  // Must come before *b is read, and lets an absent b match even an absent a.
  if (!b) return 1;
  // find would report an empty b at position 0 of an empty a as well, so this case is settled
  // apart.
  if (!*b) return a && *a ? 1 : 0;
  return Up(a).find(Up(b)) != std::string::npos;
}
int StringNotAnyMatch(const char* a, const char* b) {
  if (!b || !*b) return 0;
  // b is real text from here on, so the negation is exact: a null a against "x" gives 1.
  return !StringAnyMatch(a, b);
}
// An absent or empty b begins every text, so this gives 1 and StringNotFirstMatch gives 0.
int StringFirstMatch(const char* a, const char* b) { return Up(a).starts_with(Up(b)); }
int StringNotFirstMatch(const char* a, const char* b) { return !StringFirstMatch(a, b); }
int StringEndMatch(const char* a, const char* b) { return Up(a).ends_with(Up(b)); }
int StringNotEndMatch(const char* a, const char* b) {
  if (T(b).empty()) return 0;
  return !StringEndMatch(a, b);
}

int NumberLessThan(const char* a, const char* b) {
  double x, y;
  switch (Nums(a, b, &x, &y)) {
    case 0: return x < y;
    // Only the second number is too big, so the first is less whatever its value.
    case 3: return 1;
    default: return 0;
  }
}
int NumberLessThanSort(const char* a, const char* b) {
  double x, y;
  switch (Nums(a, b, &x, &y)) {
    case 0: return x < y;
    case 1: return StringLessThan(a, b);
    case 3: return 1;
    // Just the too big first number is left here.
    default: return 0;
  }
}
int NumberGreaterThan(const char* a, const char* b) {
  double x, y;
  switch (Nums(a, b, &x, &y)) {
    case 0: return x > y;
    // Covers two too big numbers as well, so such a pair gives 1 whichever comes first.
    case 2: return 1;
    default: return 0;
  }
}
int NumberGreaterThanSort(const char* a, const char* b) {
  double x, y;
  switch (Nums(a, b, &x, &y)) {
    case 0: return x > y;
    case 1: return StringGreaterThan(a, b);
    case 2: return 1;
    default: return 0;
  }
}
int NumberEqualTo(const char* a, const char* b) {
  double x, y;
  switch (Nums(a, b, &x, &y)) {
    case 0: return x == y;
    case 1: return StringEqualTo(a, b);
    // Whichever side is too big, the pair is unequal, even when both texts are the same.
    default: return 0;
  }
}
int NumberEqualToSort(const char* a, const char* b) {
  double x, y;
  // The && keeps x and y unread unless both were parsed; the comparators below depend on it too.
  return Nums(a, b, &x, &y) == 0 && x == y;
}
int NumberNotEqualTo(const char* a, const char* b) {
  double x, y;
  return Nums(a, b, &x, &y) == 0 && x != y;
}
int NumberGreaterThanEqualTo(const char* a, const char* b) {
  double x, y;
  return Nums(a, b, &x, &y) == 0 && x >= y;
}
int NumberLessThanEqualTo(const char* a, const char* b) {
  double x, y;
  return Nums(a, b, &x, &y) == 0 && x <= y;
}

// A 1 by 1 value is a single cell; 1 by 2 or 2 by 1 is already a table.
int DataIsTable(const Data* data) { return data->rows > 1 || data->cols > 1; }

// Each error has its own key. The numbers jump, as from 3 to 5 and from 9 to 27, so a key cannot
// be worked out from its place in the list.
Data* DataTableError() { return DataCreateError("DataCreateError-data1"); }
Data* DataNumberError() { return DataCreateError("DataCreateError-data2"); }
Data* DataNumberTooBigError() { return DataCreateError("DataCreateError-data3"); }
Data* DataOverflowError() { return DataCreateError("DataCreateError-data5"); }
Data* DataNoneError() { return DataCreateError("DataCreateError-data6"); }
Data* DataIntegerError() { return DataCreateError("DataCreateError-data8"); }
Data* DataPosIntegerError() { return DataCreateError("DataCreateError-data9"); }
Data* DataTableRangeError() { return DataCreateError("DataCreateError-data27"); }
Data* DataTableIndexError() { return DataCreateError("DataCreateError-data28"); }
