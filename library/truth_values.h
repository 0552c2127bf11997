// Truth tests of texts: the codes the logical operators and predicates build on.
#pragma once

#include <string_view>

#include "library/text_arg.h"

// Truth codes.
constexpr int kTruthHolds = 1;
constexpr int kTruthFails = 0;
constexpr int kTruthNone = -1;   // no truth value
constexpr int kTruthTooBig = 2;  // a number beyond the 1e13 limit

// "TRUE" (any case) or a number above 0: 1; "FALSE", 0 or an absent text: 0.
int IsTrueString(TextArg check);
// "FALSE" (any case) or the number 0: 1; "TRUE", a number above 0 or an absent text: 0.
int IsFalseString(TextArg check);
// 1 when the text is "ERROR" in any letter case.
int IsErrorString(std::string_view check);
