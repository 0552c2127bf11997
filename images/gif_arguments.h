// The argument converters of the image built-ins. Each gives 1 with the number stored, or 0
// with it left alone; a GIF value, a table, an empty cell and a text that is no number fail.
#pragma once

#include "core/data.h"

// A single number text within the 1e13 limit, fractions allowed.
int DataToFloat(const Data* data, double* returnvalue);
// The same, and whole within the 32-bit range.
int DataToInt(const Data* data, double* returnvalue);
// The same, and at least 1.
int DataToPosInt(const Data* data, double* returnvalue);
