// Stable sorts of a table's rows by one column, or of its columns by one row.
#pragma once

#include <string>
#include <vector>

#include "core/data.h"
#include "library/comparators.h"

// Sorts in place, 1-based key column (row). comp1 greater-than with comp2 less-than sorts
// ascending, the other way round descending; eqcomp finds the runs of equal keys that keep
// their table order.
void DataSortByColumn(Data* data, int column, Comparator comp1, Comparator comp2, Comparator eqcomp);
void DataSortByRow(Data* data, int row, Comparator comp1, Comparator comp2, Comparator eqcomp);

// Checks the row index and answers a sorted copy of the table ("ERROR" for a bad index).
Data* DataRowSort(const Data* table, const Data* whichrow, Comparator comp1, Comparator comp2, Comparator eqcomp);

// SORTCOL, REVERSESORTCOL, SORTCOLN (largest first), REVERSESORTCOLN (smallest first).
Data* SortColG(const Data* inputtable, const Data* whichcolumn);
Data* SortColL(const Data* inputtable, const Data* whichcolumn);
Data* NSortClG(const Data* inputtable, const Data* whichcolumn);
Data* NSortClL(const Data* inputtable, const Data* whichcolumn);
// SORTROW, REVERSESORTROW, SORTROWN, REVERSESORTROWN.
Data* SortRowG(const Data* inputtable, const Data* whichrow);
Data* SortRowL(const Data* inputtable, const Data* whichrow);
Data* NSortRwG(const Data* inputtable, const Data* whichrow);
Data* NSortRwL(const Data* inputtable, const Data* whichrow);

// The order the sort gives: position k of the result holds line order[k] of the keys.
// Exposed for tests: `exact` forces the partition-and-tie algorithm even where the keys are
// totally ordered.
std::vector<int> SortOrder(const std::vector<const std::string*>& keys, Comparator comp1, Comparator comp2,
                           Comparator eqcomp, bool exact = false);
