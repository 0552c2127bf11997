// Argument checks and cell comparisons shared by the table built-ins.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"
#include "library/comparators_interim.h"

// The index check: a single value holding a legal whole number within the 1e13 limit, from 1 to
// `limit`. Gives nullptr with *index set, or the "ERROR" value the built-in answers.
Data* TableIndexCheck(const Data* arg, long limit, int* index);
// The same tests on a cell text.
Data* TableIndexCheckText(std::string_view text, long limit, int* index);

// A value the table built-ins can read: a text table (an image is refused with "ERROR").
inline bool IsTextValue(const Data* data) { return data && data->type == DATA_TEXT; }

// Calls a comparator on two cells; an empty cell is the absent text.
inline int CompareCells(Comparator comp, const std::string& string1, const std::string& string2) {
  return comp(string1.empty() ? nullptr : string1.c_str(), string2.empty() ? nullptr : string2.c_str());
}

// Number of cells a text table holds (rows x cols, never beyond its cell array).
std::size_t CellCount(const Data* data);
