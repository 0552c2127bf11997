/*
 * Builds a new table in two passes: the first turns each layout item into a column number, 0
 * standing for a constant text, and the second fills the result item by item.
 */
#include "library/table_layout.h"

#include <algorithm>
#include <vector>

#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_work.h"

Data* Layout(const Data* tablestruct, const Data* layouttable) {
  if (!DataIsTextTable(tablestruct) || !DataIsTextTable(layouttable)) return DataTableError();
  int items = layouttable->cols;
  if (items > kMaxCols) return DataTableIndexError();
  // Every bracketed item is checked before anything is built.
  std::vector<int> columns(static_cast<std::size_t>(items), 0);
  for (int k = 0; k < items; ++k) {
    // Items without the mark keep 0, which cannot clash with a checked column number, as those
    // start at 1.
    if (layouttable->cell(k, 1) != "index") continue;
    Data* item = DataCreateString(layouttable->cell(k, 0));
    Data* error = IndexArguments({{item, kMaxCols, &columns[k]}});
    // Freed before the error is looked at, so both paths release it.
    DataFree(item);
    if (error) return error;
  }
  int rows = std::max(tablestruct->rows, 1);
  Data* result = DataCreateText();
  DataSetRowsAndColsText(result, items, rows);
  for (int k = 0; k < items; ++k) {
    int column = columns[k];
    for (int r = 0; r < rows; ++r) {
      std::string& cell = result->text[static_cast<std::size_t>(r) * items + k];
      // A column past the table's width matches neither branch, and its cells stay empty.
      if (column == 0) cell = layouttable->cell(k, 0);
      else if (column <= tablestruct->cols) cell = tablestruct->cell(column - 1, r);
    }
  }
  return result;
}
