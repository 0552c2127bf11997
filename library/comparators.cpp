/*
 * Answers whether one relation holds between two texts, judged by case-blind text or by number
 * value. The order relations share one comparison helper, while beginnings and ends have their
 * own. The number relations first sort the pair into one of four cases, and each function then
 * chooses its answer for texts that are no numbers or too big. No state is kept between calls.
 */
#include "library/comparators.h"

#include <string_view>

#include "core/mystring.h"
#include "core/number_model.h"

namespace {

int Order(TextArg string1, TextArg string2) { return mystrcasecmp(string1.view(), string2.view()); }

bool BeginsWith(std::string_view text, std::string_view start) {
  return start.size() <= text.size() && EqualsIgnoreCase(text.substr(0, start.size()), start);
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test must come first: with a longer end the subtraction would wrap round and substr
  // would throw.
  return end.size() <= text.size() && EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

// How two texts read as numbers: not both number texts, both read, or which one is too big.
enum class Numbers { kNotBoth, kBoth, kFirstTooBig, kSecondTooBig };

// Both texts must be number texts before either is parsed. string1 is judged first, so two too big
// numbers come out as kFirstTooBig. The values in a and b count only after kBoth.
Numbers ReadNumbers(TextArg string1, TextArg string2, double* a, double* b) {
  if (!IsLegalNumber(string1.view()) || !IsLegalNumber(string2.view())) return Numbers::kNotBoth;
  if (ParseNumberWithErrorCheck(a, string1.view()) == kParseTooBig) return Numbers::kFirstTooBig;
  if (ParseNumberWithErrorCheck(b, string2.view()) == kParseTooBig) return Numbers::kSecondTooBig;
  return Numbers::kBoth;
}

}  // namespace

int StringEqualTo(TextArg string1, TextArg string2) { return Order(string1, string2) == 0; }
int StringNotEqualTo(TextArg string1, TextArg string2) { return Order(string1, string2) != 0; }
int StringLessThan(TextArg string1, TextArg string2) { return Order(string1, string2) < 0; }
int StringLessThanEqualTo(TextArg string1, TextArg string2) { return Order(string1, string2) <= 0; }
int StringGreaterThan(TextArg string1, TextArg string2) { return Order(string1, string2) > 0; }
int StringGreaterThanEqualTo(TextArg string1, TextArg string2) { return Order(string1, string2) >= 0; }

int StringAnyMatch(TextArg string1, TextArg string2) {
  // This test must precede the next one, so that an absent string2 matches even an empty string1.
  if (string2.absent()) return 1;
  if (string1.view().empty()) return 0;
  return mycasestrstr(string1.view(), string2.view()) != std::string_view::npos;
}

int StringNotAnyMatch(TextArg string1, TextArg string2) {
  // Not a plain negation: when both texts are present but empty, this and StringAnyMatch both
  // answer 0.
  if (string2.view().empty()) return 0;
  return !StringAnyMatch(string1, string2);
}

int StringFirstMatch(TextArg string1, TextArg string2) { return BeginsWith(string1.view(), string2.view()); }
int StringNotFirstMatch(TextArg string1, TextArg string2) { return !StringFirstMatch(string1, string2); }

int StringEndMatch(TextArg string1, TextArg string2) { return EndsWith(string1.view(), string2.view()); }

int StringNotEndMatch(TextArg string1, TextArg string2) {
  if (string2.view().empty()) return 0;
  return !StringEndMatch(string1, string2);
}

int NumberLessThan(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  switch (ReadNumbers(string1, string2, &a, &b)) {
    case Numbers::kNotBoth: return 0;
    case Numbers::kFirstTooBig: return 0;
    case Numbers::kSecondTooBig: return 1;
    case Numbers::kBoth: break;
  }
  return a < b;
}

// Differs from NumberLessThan only where the pair is not two numbers: "10" against "9" gives 0 by
// value, but "10" against "pear" gives 1 by text order.
int NumberLessThanSort(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  switch (ReadNumbers(string1, string2, &a, &b)) {
    case Numbers::kNotBoth: return StringLessThan(string1, string2);
    case Numbers::kFirstTooBig: return 0;
    case Numbers::kSecondTooBig: return 1;
    case Numbers::kBoth: break;
  }
  return a < b;
}

int NumberGreaterThan(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  switch (ReadNumbers(string1, string2, &a, &b)) {
    case Numbers::kNotBoth: return 0;
    // Two too big numbers also land here and give 1, in either order, while NumberLessThan gives 0
    // for them.
    case Numbers::kFirstTooBig: return 1;
    case Numbers::kSecondTooBig: return 0;
    case Numbers::kBoth: break;
  }
  return a > b;
}

int NumberGreaterThanSort(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  switch (ReadNumbers(string1, string2, &a, &b)) {
    case Numbers::kNotBoth: return StringGreaterThan(string1, string2);
    case Numbers::kFirstTooBig: return 1;
    case Numbers::kSecondTooBig: return 0;
    case Numbers::kBoth: break;
  }
  return a > b;
}

int NumberEqualTo(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  Numbers read = ReadNumbers(string1, string2, &a, &b);
  if (read == Numbers::kNotBoth) return StringEqualTo(string1, string2);
  // A too big number equals nothing here, not even the same text.
  return read == Numbers::kBoth && a == b;
}

// Has no text fallback, unlike the two other Sort forms: two identical words give 0.
int NumberEqualToSort(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  return ReadNumbers(string1, string2, &a, &b) == Numbers::kBoth && a == b;
}

// Not the opposite of NumberEqualTo: for "pear" and "plum" both answer 0.
int NumberNotEqualTo(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  return ReadNumbers(string1, string2, &a, &b) == Numbers::kBoth && a != b;
}

// Not the same as greater or equal taken apart: 20000000000000 against 5 gives 1 in
// NumberGreaterThan but 0 here, because a too big number is never kBoth.
int NumberGreaterThanEqualTo(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  return ReadNumbers(string1, string2, &a, &b) == Numbers::kBoth && a >= b;
}

int NumberLessThanEqualTo(TextArg string1, TextArg string2) {
  double a = 0, b = 0;
  return ReadNumbers(string1, string2, &a, &b) == Numbers::kBoth && a <= b;
}
