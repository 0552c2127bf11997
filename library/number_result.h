// The result of the numeric built-ins.
#pragma once

#include <cmath>

#include "core/data.h"

// A new one-cell value holding the number as number text. A value the number text cannot
// hold (an infinity, NaN, a magnitude of 1e88 or more) answers "ERROR".
Data* NumberResult(double value);

// A double without a fraction, of any magnitude.
inline bool IsWhole(double value) { return std::isfinite(value) && std::floor(value) == value; }
