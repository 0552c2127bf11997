/*
 * Sorts the rows or columns of a text table by first working out a permutation of line numbers and
 * then moving the cells once. The functions that return a Data check their arguments, copy the
 * table and hand the copy to the in-place sorters, which collect pointers to the key cells and ask
 * SortOrder for the permutation. SortOrder tries a stable library sort for known comparators and
 * otherwise runs the partition sort followed by a pass that restores table order among equal keys.
 * comp1 and comp2 must be the two opposite directions of one comparison.
 */
#include "library/table_sort.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_work.h"

namespace {

// The partition-and-tie sort. The numeric comparators fall back to text comparison and are no
// strict weak order, so the result depends on the exact steps: these are they.
class ExactSort {
 public:
  // Holds references, so keys and order must outlive the object. The key texts stay where they
  // are; just the entries of order are swapped.
  ExactSort(const std::vector<const std::string*>& keys, std::vector<int>& order, Comparator comp1, Comparator comp2)
      : keys_(keys), order_(order), comp1_(comp1), comp2_(comp2) {}

  // Recurses into the smaller part and loops over the larger, so the depth stays bounded.
  void Sort(int start, int end) {
    // Both bounds are inclusive. With start 0, end 9 and p 2, the part 0..2 is sorted by recursion
    // and the loop goes on with 3..9. As the recursion takes the smaller part, its depth grows
    // with the logarithm of the line count.
    while (end > start) {
      int p = Partition(start, end);
      // Keys that compare greater both ways (two numbers beyond the limit) can leave the whole
      // range on one side; split off its last line so the sort always ends.
      if (p >= end) p = end - 1;
      if (p - start < end - p - 1) {
        if (p > start) Sort(start, p);
        start = p + 1;
      } else {
        if (end > p + 1) Sort(p + 1, end);
        end = p;
      }
    }
  }

 private:
  const std::string& Key(int position) const { return *keys_[static_cast<std::size_t>(order_[position])]; }

  // Returns p such that start..p and p + 1..end can be sorted apart. For c, a, b ascending the
  // pivot is c: the first round swaps the ends to b, a, c, then j stops at 1 and i at 2, so 1 is
  // returned.
  int Partition(int start, int end) {
    if (start >= end) return end;
    const std::string& pivot = Key(start);  // the original cell: it does not move with the lines
    // Both indexes start one step outside the range because each scan moves before it compares.
    int i = start - 1, j = end + 1;
    for (;;) {
      // The scan from the end runs before the one from the start, and equal keys stop both. The
      // tests against start and end keep the indexes inside the range even when the comparators
      // contradict each other.
      do --j;
      while (j > start && comp1_(Key(j), pivot));
      do ++i;
      while (i < end && comp2_(Key(i), pivot));
      if (j <= i) return j;
      std::swap(order_[i], order_[j]);
    }
  }

  const std::vector<const std::string*>& keys_;
  std::vector<int>& order_;
  Comparator comp1_, comp2_;
};

// Runs of equal keys go back to their table order (the order entries are the old positions).
void TiePass(const std::vector<const std::string*>& keys, std::vector<int>& order, Comparator eqcomp) {
  // Each run is measured against its first key, not against the neighbour. Sorting the entries of
  // a run as plain numbers restores table order: equal lines standing as 4, 1, 3 become 1, 3, 4.
  // Equal keys that do not stand side by side are not brought together.
  int n = static_cast<int>(order.size());
  int r = 0;
  while (r < n - 1) {
    int s = r + 1;
    while (s < n && eqcomp(*keys[order[s]], *keys[order[r]])) ++s;
    if (s - r > 1) std::sort(order.begin() + r, order.begin() + s);
    r = s;
  }
}

// Compares function addresses, so just these exact comparators in either direction qualify; a
// different function with the same behaviour takes the slower path.
bool IsTextTriple(Comparator comp1, Comparator comp2, Comparator eqcomp) {
  return eqcomp == StringEqualTo && ((comp1 == StringGreaterThan && comp2 == StringLessThan) ||
                                     (comp1 == StringLessThan && comp2 == StringGreaterThan));
}

bool IsNumberTriple(Comparator comp1, Comparator comp2, Comparator eqcomp) {
  return eqcomp == NumberEqualToSort && ((comp1 == NumberGreaterThanSort && comp2 == NumberLessThanSort) ||
                                         (comp1 == NumberLessThanSort && comp2 == NumberGreaterThanSort));
}

// Where the keys are totally ordered, any stable sort gives the partition-and-tie result.
bool FastSort(const std::vector<const std::string*>& keys, std::vector<int>& order, Comparator comp1, Comparator comp2,
              Comparator eqcomp) {
  // Returns true when order is finished. A false answer leaves order untouched, so the exact sort
  // still starts from table order.
  std::size_t n = keys.size();
  if (IsTextTriple(comp1, comp2, eqcomp)) {
    // The keys are upper-cased once up front rather than at every comparison, which makes the
    // order ignore ASCII case. upper is indexed by original line number, which is what the order
    // entries hold.
    std::vector<std::string> upper(n);
    for (std::size_t k = 0; k < n; ++k) upper[k] = GetUpperString(*keys[k]);
    bool ascending = comp2 == StringLessThan;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? upper[a] < upper[b] : upper[b] < upper[a]; });
    return true;
  }
  if (IsNumberTriple(comp1, comp2, eqcomp)) {
    // A single key that is no legal number or fails to parse sends the whole sort to the exact
    // path, because the comparators would then mix numeric and text comparison.
    std::vector<double> values(n);
    for (std::size_t k = 0; k < n; ++k)
      if (!IsLegalNumber(*keys[k]) || ParseNumberWithErrorCheck(&values[k], *keys[k]) != 0) return false;
    bool ascending = comp2 == NumberLessThanSort;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? values[a] < values[b] : values[b] < values[a]; });
    return true;
  }
  return false;
}

// Moves whole rows (or columns) into the order given.
void ApplyOrder(Data* data, const std::vector<int>& order, bool rows) {
  // Cells are stored row by row, so row r, column c sits at r * cols + c. With two columns and
  // order 2, 0, 1, the new first row takes the old cells 4 and 5.
  std::size_t cols = static_cast<std::size_t>(data->cols);
  // Gives the text exactly one entry per cell, adding empty ones where it was shorter, so that the
  // index arithmetic below stays in range.
  data->text.resize(cols * static_cast<std::size_t>(data->rows));
  std::vector<std::string> cells(data->text.size());
  // order is a permutation, so each source cell is moved from just once.
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t from = static_cast<std::size_t>(order[k]);
    if (rows) {
      for (std::size_t c = 0; c < cols; ++c) cells[k * cols + c] = std::move(data->text[from * cols + c]);
    } else {
      for (std::size_t r = 0; r < static_cast<std::size_t>(data->rows); ++r)
        cells[r * cols + k] = std::move(data->text[r * cols + from]);
    }
  }
  data->text = std::move(cells);
}

// The caller must have checked that key is within the table; it is 1-based, while cell takes a
// zero-based column and then row.
void SortLines(Data* data, int key, bool rows, Comparator comp1, Comparator comp2, Comparator eqcomp) {
  int lines = rows ? data->rows : data->cols;
  std::vector<const std::string*> keys(static_cast<std::size_t>(lines));
  // These pointers reach into the table itself. They are last used by SortOrder, before ApplyOrder
  // resizes and replaces the cells.
  for (int k = 0; k < lines; ++k) keys[k] = rows ? &data->cell(key - 1, k) : &data->cell(k, key - 1);
  std::vector<int> order = SortOrder(keys, comp1, comp2, eqcomp);
  ApplyOrder(data, order, rows);
}

Data* ColumnSort(const Data* inputtable, const Data* whichcolumn, Comparator comp1, Comparator comp2,
                 Comparator eqcomp) {
  if (!DataIsTextTable(inputtable)) return DataTableError();
  int column = 0;
  if (Data* error = IndexArguments({{whichcolumn, kMaxCols, &column}})) return error;
  Data* work = DataCopy(inputtable);
  // A column index that is valid in itself but lies beyond this table is no error: the copy goes
  // back unsorted.
  if (column > work->cols || work->rows < 2) return work;
  DataSortByColumn(work, column, comp1, comp2, eqcomp);
  return work;
}

}  // namespace

std::vector<int> SortOrder(const std::vector<const std::string*>& keys, Comparator comp1, Comparator comp2,
                           Comparator eqcomp, bool exact) {
  std::vector<int> order(keys.size());
  // Starting from table order is what lets a stable sort keep equal keys in place, and what gives
  // TiePass old positions to sort by.
  std::iota(order.begin(), order.end(), 0);
  if (keys.size() < 2) return order;
  if (!exact && FastSort(keys, order, comp1, comp2, eqcomp)) return order;
  ExactSort(keys, order, comp1, comp2).Sort(0, static_cast<int>(order.size()) - 1);
  TiePass(keys, order, eqcomp);
  return order;
}

void DataSortByColumn(Data* data, int column, Comparator comp1, Comparator comp2, Comparator eqcomp) {
  // Out-of-range columns are ignored silently, since this function has no way to report an error.
  if (column < 1 || column > data->cols || data->rows < 2) return;
  SortLines(data, column, true, comp1, comp2, eqcomp);
}

void DataSortByRow(Data* data, int row, Comparator comp1, Comparator comp2, Comparator eqcomp) {
  if (row < 1 || row > data->rows || data->cols < 2) return;
  SortLines(data, row, false, comp1, comp2, eqcomp);
}

Data* DataRowSort(const Data* table, const Data* whichrow, Comparator comp1, Comparator comp2, Comparator eqcomp) {
  if (!DataIsTextTable(table)) return DataTableError();
  int row = 0;
  if (Data* error = IndexArguments({{whichrow, kMaxRows, &row}})) return error;
  Data* work = DataCopy(table);
  if (row > work->rows || work->cols < 2) return work;
  DataSortByRow(work, row, comp1, comp2, eqcomp);
  return work;
}

// Equal keys keep table order in both directions, so the descending result is not simply the
// ascending one read backwards.
Data* SortColG(const Data* t, const Data* c) {
  return ColumnSort(t, c, StringGreaterThan, StringLessThan, StringEqualTo);
}
Data* SortColL(const Data* t, const Data* c) {
  return ColumnSort(t, c, StringLessThan, StringGreaterThan, StringEqualTo);
}
// The number pair passes its comparators the other way round from the text pair: G sorts text
// ascending but numbers descending.
Data* NSortClG(const Data* t, const Data* c) {
  return ColumnSort(t, c, NumberLessThanSort, NumberGreaterThanSort, NumberEqualToSort);
}
Data* NSortClL(const Data* t, const Data* c) {
  return ColumnSort(t, c, NumberGreaterThanSort, NumberLessThanSort, NumberEqualToSort);
}
Data* SortRowG(const Data* t, const Data* r) {
  return DataRowSort(t, r, StringGreaterThan, StringLessThan, StringEqualTo);
}
Data* SortRowL(const Data* t, const Data* r) {
  return DataRowSort(t, r, StringLessThan, StringGreaterThan, StringEqualTo);
}
// As with columns, the G form puts the largest number first, here from left to right.
Data* NSortRwG(const Data* t, const Data* r) {
  return DataRowSort(t, r, NumberLessThanSort, NumberGreaterThanSort, NumberEqualToSort);
}
Data* NSortRwL(const Data* t, const Data* r) {
  return DataRowSort(t, r, NumberGreaterThanSort, NumberLessThanSort, NumberEqualToSort);
}
