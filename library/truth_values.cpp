/*
 * Gives a text a truth code by trying the words TRUE and FALSE first and then the sign of a
 * number. The two tests are not opposites: an absent text fails both, while an empty text, a
 * negative number or other words have no truth value in either.
 */
#include "library/truth_values.h"

#include "core/mystring.h"
#include "core/number_model.h"

namespace {

// The sign of a number text (-1, 0, 1), or kTruthTooBig; kTruthNone when it is no number.
int NumberSign(std::string_view text, bool* is_number) {
  *is_number = IsLegalNumber(text) != 0;
  if (!*is_number) return kTruthNone;
  double value = 0;
  if (ParseNumberWithErrorCheck(&value, text) == kParseTooBig) return kTruthTooBig;
  return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

}  // namespace

int IsTrueString(TextArg check) {
  if (check.absent()) return kTruthFails;
  std::string_view text = check.view();
  if (text.empty()) return kTruthNone;
  if (EqualsIgnoreCase(text, "TRUE")) return kTruthHolds;
  if (EqualsIgnoreCase(text, "FALSE")) return kTruthFails;
  bool is_number;
  int sign = NumberSign(text, &is_number);
  // The too-big code has to leave here: it is 2, so the sign test below would take it for a number
  // above 0.
  if (!is_number || sign == kTruthTooBig) return sign;
  return sign > 0 ? kTruthHolds : (sign == 0 ? kTruthFails : kTruthNone);
}

int IsFalseString(TextArg check) {
  if (check.absent()) return kTruthFails;
  std::string_view text = check.view();
  if (text.empty()) return kTruthNone;
  if (EqualsIgnoreCase(text, "FALSE")) return kTruthHolds;
  if (EqualsIgnoreCase(text, "TRUE")) return kTruthFails;
  bool is_number;
  int sign = NumberSign(text, &is_number);
  if (!is_number || sign == kTruthTooBig) return sign;
  return sign == 0 ? kTruthHolds : (sign > 0 ? kTruthFails : kTruthNone);
}

int IsErrorString(std::string_view check) { return EqualsIgnoreCase(check, "ERROR") ? 1 : 0; }
