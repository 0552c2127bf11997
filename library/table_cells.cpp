/*
 * Measures tables and reads, writes and cuts out single cells or blocks. Operations that take
 * indexes first turn them into checked ints through IndexArguments and return its error value at
 * once if one fails. SubTable, Column and Row then differ only in the bounds they hand to Block,
 * which builds a new table and leaves the source alone. PutItem and FlipItem ask DataFindTemp1 for
 * a work value only after their checks, so a refused call has edited nothing.
 */
#include "library/table_cells.h"

#include <algorithm>
#include <string>

#include "core/data.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_text.h"
#include "library/table_work.h"

namespace {

Data* Count(long count) { return DataCreateNumber(static_cast<double>(count)); }

// The block of the 1-based, inclusive bounds, full size whatever the table's extent.
Data* Block(const Data* table, int left, int right, int top, int bottom) {
  // Reversed bounds end here, and so does Column on a table without rows or Row on one without
  // columns: the far bound is then 0 while the near one is 1.
  if (right < left || bottom < top) return DataCreateText();
  Data* block = DataSetRowsAndColsText(DataCreateText(), right - left + 1, bottom - top + 1);
  // Copying stops at the table's edge while the block keeps the size asked for. Columns 2..4 and
  // rows 1..3 of a table 3 wide and 2 high give a 3 x 3 block; only columns 2..3 and rows 1..2 are
  // copied, and cell (3, 2) lands at index (3 - 2) + (2 - 1) * 3 = 4.
  int last_col = std::min(right, table->cols);
  int last_row = std::min(bottom, table->rows);
  for (int row = top; row <= last_row; ++row)
    for (int col = left; col <= last_col; ++col)
      block->text[static_cast<std::size_t>(col - left) +
                  static_cast<std::size_t>(row - top) * static_cast<std::size_t>(block->cols)] =
          table->cell(col - 1, row - 1);
  return block;
}

}  // namespace

Data* NumCols(const Data* input) {
  if (!DataIsTextTable(input)) return DataTableError();
  return Count(input->cols);
}

Data* NumRows(const Data* input) {
  if (!DataIsTextTable(input)) return DataTableError();
  return Count(input->rows);
}

Data* NumItems(const Data* input) {
  if (!DataIsTextTable(input)) return DataTableError();
  // One factor is widened first, so the product is not formed in int.
  return Count(static_cast<long>(input->rows) * input->cols);
}

Data* GetItem(const Data* tableinput, const Data* whichcolumn, const Data* whichrow) {
  int col = 0, row = 0;
  if (Data* error = IndexArguments({{whichcolumn, kMaxCols, &col}, {whichrow, kMaxRows, &row}})) return error;
  return DataCreateString(tableinput->cell(col - 1, row - 1));
}

Data* PutItem(Data* tableinput, const Data* whichcolumn, const Data* whichrow, const Data* newvalue) {
  int col = 0, row = 0;
  if (Data* error = IndexArguments({{whichcolumn, kMaxCols, &col}, {whichrow, kMaxRows, &row}})) return error;
  if (DataIsTable(newvalue) || !DataIsTextTable(tableinput)) return DataTableError();
  Data* work = DataFindTemp1(tableinput);
  // DataPutIndex takes positions from 0, unlike DataFlipItems in FlipItem, which is given the
  // 1-based ones.
  DataPutIndex(work, col - 1, row - 1, newvalue->first());
  return work;
}

Data* FlipItem(Data* whichtable, const Data* columnxstruct, const Data* rowxstruct, const Data* columnystruct,
               const Data* rowystruct) {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  if (Data* error = IndexArguments({{columnxstruct, kMaxCols, &col1},
                                    {rowxstruct, kMaxRows, &row1},
                                    {columnystruct, kMaxCols, &col2},
                                    {rowystruct, kMaxRows, &row2}}))
    return error;
  if (!DataIsTextTable(whichtable)) return DataTableError();
  Data* work = DataFindTemp1(whichtable);
  DataFlipItems(work, col1, row1, col2, row2);
  return work;
}

Data* MakTable(const Data* numcolumns, const Data* numrows, const Data* initialvalue) {
  int cols = 0, rows = 0;
  if (Data* error = IndexArguments({{numcolumns, kMaxCols, &cols}, {numrows, kMaxRows, &rows}})) return error;
  if (DataIsTable(initialvalue)) return DataTableError();
  Data* table = DataSetRowsAndColsText(DataCreateText(), cols, rows);
  const std::string& value = initialvalue->first();
  // The new cells are already empty, so an empty value needs no pass over what may be 1,000 x
  // 100,000 cells.
  if (!value.empty())
    for (std::string& cell : table->text) cell = value;
  return table;
}

Data* SubTable(const Data* tableinput, const Data* leftcolumn, const Data* rightcolumn, const Data* toprow,
               const Data* bottomrow) {
  int left = 0, right = 0, top = 0, bottom = 0;
  if (Data* error = IndexArguments({{leftcolumn, kMaxCols, &left},
                                    {rightcolumn, kMaxCols, &right},
                                    {toprow, kMaxRows, &top},
                                    {bottomrow, kMaxRows, &bottom}}))
    return error;
  if (!DataIsTextTable(tableinput)) return DataTableError();
  return Block(tableinput, left, right, top, bottom);
}

Data* Column(const Data* tableinput, const Data* whichcolumn) {
  int col = 0;
  if (Data* error = IndexArguments({{whichcolumn, kMaxCols, &col}})) return error;
  if (!DataIsTextTable(tableinput)) return DataTableError();
  return Block(tableinput, col, col, 1, tableinput->rows);
}

Data* Row(const Data* tableinput, const Data* whichrow) {
  int row = 0;
  if (Data* error = IndexArguments({{whichrow, kMaxRows, &row}})) return error;
  if (!DataIsTextTable(tableinput)) return DataTableError();
  return Block(tableinput, 1, tableinput->cols, row, row);
}
