// Reading numbers from built-in arguments in the library's fixed order of checks: a table,
// not a number text, beyond the 1e13 limit, then the function's own range.
// Each reader returns null on success, else the new error value of the first failed check.
#pragma once

#include <initializer_list>

struct Data;

// The number of a single-value argument.
Data* NumberArgument(const Data* arg, double* value);
// Two numbers, each check made on both before the next.
Data* NumberArguments(const Data* arg1, const Data* arg2, double* value1, double* value2);
// A count of at least 0 that is a whole 32-bit number (REPEAT, LEFT, RIGHT).
Data* CountArgument(const Data* arg, int* count);

// An index: a whole 32-bit number of at least 1, at most `limit` (0: no upper limit).
struct IndexArg {
  const Data* arg;
  int limit;
  int* value;
};
// Every check made on all of the indices before the next check.
Data* IndexArguments(std::initializer_list<IndexArg> indices);
