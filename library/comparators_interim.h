// Comparators and error constructors the table built-ins use, until the number model's own land.
#pragma once

#include "core/data.h"
#include "library/number_model.h"

// A comparator: non-zero when its relation holds; nullptr is the absent text.
using Comparator = int (*)(const char* string1, const char* string2);

// These overload the functions of library/comparators.h, which take TextArg. One source file
// cannot include both headers, since each defines Comparator as a different type.
int StringEqualTo(const char* string1, const char* string2);
int StringNotEqualTo(const char* string1, const char* string2);
int StringLessThan(const char* string1, const char* string2);
int StringLessThanEqualTo(const char* string1, const char* string2);
int StringGreaterThan(const char* string1, const char* string2);
int StringGreaterThanEqualTo(const char* string1, const char* string2);
// The one test with StringNotAnyMatch as partner where the pair can both answer 0: string1 and
// string2 both empty, string2 not null.
int StringAnyMatch(const char* string1, const char* string2);
int StringNotAnyMatch(const char* string1, const char* string2);
int StringFirstMatch(const char* string1, const char* string2);
int StringNotFirstMatch(const char* string1, const char* string2);
int StringEndMatch(const char* string1, const char* string2);
int StringNotEndMatch(const char* string1, const char* string2);
int NumberLessThan(const char* string1, const char* string2);
// Falls back to text order when either text is no number, where NumberLessThan gives 0.
int NumberLessThanSort(const char* string1, const char* string2);
int NumberGreaterThan(const char* string1, const char* string2);
int NumberGreaterThanSort(const char* string1, const char* string2);
int NumberEqualTo(const char* string1, const char* string2);
// Gives 0 for such pairs instead, so equal words do not count as equal here.
int NumberEqualToSort(const char* string1, const char* string2);
int NumberNotEqualTo(const char* string1, const char* string2);
int NumberGreaterThanEqualTo(const char* string1, const char* string2);
int NumberLessThanEqualTo(const char* string1, const char* string2);

// data must not be null: its row and column counts are read at once.
int DataIsTable(const Data* data);

// These take no arguments, so the error tells its kind but nothing of the input that caused it.
Data* DataTableError();
Data* DataNumberError();
Data* DataNumberTooBigError();
Data* DataOverflowError();
Data* DataNoneError();
Data* DataIntegerError();
Data* DataPosIntegerError();
Data* DataTableRangeError();
Data* DataTableIndexError();
