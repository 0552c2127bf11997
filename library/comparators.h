// The comparators that sorts, searches, duplicate tests and table equality receive as function
// pointers: non-zero when the relation of string1 to string2 holds.
#pragma once

#include "library/text_arg.h"

using Comparator = int (*)(TextArg string1, TextArg string2);

// Text order: case-insensitive (a-z only) unsigned byte order; a proper beginning sorts first;
// absent and empty texts are equal and smallest.
int StringEqualTo(TextArg string1, TextArg string2);
int StringNotEqualTo(TextArg string1, TextArg string2);
int StringLessThan(TextArg string1, TextArg string2);
int StringLessThanEqualTo(TextArg string1, TextArg string2);
int StringGreaterThan(TextArg string1, TextArg string2);
int StringGreaterThanEqualTo(TextArg string1, TextArg string2);
// string2 occurs in string1; an absent string2 matches everything, a present empty one every
// non-empty string1.
int StringAnyMatch(TextArg string1, TextArg string2);
int StringNotAnyMatch(TextArg string1, TextArg string2);
int StringFirstMatch(TextArg string1, TextArg string2);  // string1 begins with string2
int StringNotFirstMatch(TextArg string1, TextArg string2);
int StringEndMatch(TextArg string1, TextArg string2);  // string1 ends with string2
int StringNotEndMatch(TextArg string1, TextArg string2);

// Numeric when both are number texts. A number beyond the 1e13 limit is greater than every
// number in the less/greater comparators and fails every other relation. The Sort forms (and
// NumberEqualTo) fall back to text order when either is no number; the others answer 0.
int NumberLessThan(TextArg string1, TextArg string2);
int NumberLessThanSort(TextArg string1, TextArg string2);
int NumberGreaterThan(TextArg string1, TextArg string2);
int NumberGreaterThanSort(TextArg string1, TextArg string2);
int NumberEqualTo(TextArg string1, TextArg string2);
int NumberEqualToSort(TextArg string1, TextArg string2);
int NumberNotEqualTo(TextArg string1, TextArg string2);
int NumberGreaterThanEqualTo(TextArg string1, TextArg string2);
int NumberLessThanEqualTo(TextArg string1, TextArg string2);
