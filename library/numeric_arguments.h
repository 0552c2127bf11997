// The argument checks and the result of the numeric built-ins.
#pragma once

#include <cmath>
#include <initializer_list>

#include "core/data.h"

// Reads one number per argument with the checks in their fixed order: a table, a first cell
// that is not a number text, a number beyond the 1e13 limit. Every argument passes a check
// before the next check is made. nullptr with the numbers stored in `values`, or the error
// value the built-in answers.
Data* ReadNumberArguments(std::initializer_list<const Data*> args, double* values);

// A new one-cell value holding the number as number text. A value the number text cannot
// hold (an infinity, NaN, a magnitude of 1e88 or more) answers "ERROR".
Data* NumberResult(double value);

// A double without a fraction, of any magnitude.
inline bool IsWhole(double value) { return std::isfinite(value) && std::floor(value) == value; }
