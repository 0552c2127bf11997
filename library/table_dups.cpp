#include "library/table_dups.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/mystring.h"
#include "library/error_values.h"
#include "library/table_work.h"

namespace {

// Numbers each row by its group of equal rows: group[r] is the first row of r's group.
// Rows are compared cell by cell on upper-cased copies, so no cell text can split a row wrongly.
std::vector<int> GroupRows(const Data* data) {
  std::size_t cols = static_cast<std::size_t>(data->cols);
  std::size_t rows = static_cast<std::size_t>(data->rows);
  std::vector<std::string> upper(rows * cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c)
      upper[r * cols + c] = GetUpperString(data->cell(static_cast<int>(c), static_cast<int>(r)));
  auto compare = [&](int a, int b) {
    for (std::size_t c = 0; c < cols; ++c) {
      int order = upper[a * cols + c].compare(upper[b * cols + c]);
      if (order != 0) return order;
    }
    return 0;
  };
  std::vector<int> order(rows);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
  std::vector<int> group(rows);
  for (std::size_t k = 0; k < rows; ++k)
    group[order[k]] = (k > 0 && compare(order[k - 1], order[k]) == 0) ? group[order[k - 1]] : order[k];
  return group;
}

// A new table of the chosen rows, in table order; empty text when none is chosen.
Data* KeepRows(const Data* data, const std::vector<bool>& keep) {
  std::size_t cols = static_cast<std::size_t>(data->cols);
  std::size_t kept = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true));
  Data* result = DataCreateText();
  if (kept == 0) return result;
  DataSetRowsAndColsText(result, data->cols, static_cast<int>(kept));
  std::size_t to = 0;
  for (std::size_t r = 0; r < keep.size(); ++r) {
    if (!keep[r]) continue;
    for (std::size_t c = 0; c < cols; ++c)
      result->text[to * cols + c] = data->cell(static_cast<int>(c), static_cast<int>(r));
    ++to;
  }
  return result;
}

}  // namespace

Data* DeleteDupRow(const Data* data) {
  if (!DataIsTextTable(data)) return DataTableError();
  if (data->rows < 2) return DataCopy(data);
  std::vector<int> group = GroupRows(data);
  std::vector<bool> keep(group.size());
  for (std::size_t r = 0; r < group.size(); ++r) keep[r] = group[r] == static_cast<int>(r);
  return KeepRows(data, keep);
}

Data* GetDupRow(const Data* data) {
  if (!DataIsTextTable(data)) return DataTableError();
  std::vector<int> group = GroupRows(data);
  std::vector<int> size(group.size());
  for (int g : group) ++size[g];
  std::vector<bool> keep(group.size());
  for (std::size_t r = 0; r < group.size(); ++r) keep[r] = size[group[r]] > 1;
  return KeepRows(data, keep);
}
