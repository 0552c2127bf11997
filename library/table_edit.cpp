/*
 * Changes the shape or the contents of whole columns and rows. DeleteSpan, InsertSpan and Exchange
 * serve both directions through a `columns` flag, while ColumnArguments and InsertOneColumn hold
 * steps shared by the single-column built-ins. Control keeps a fixed order: check the arguments,
 * ask DataFindTemp1 for the work value, edit that value and return it. The order matters because
 * the work value may be the caller's own table, so a check made after the edit could report an
 * error with the table already altered.
 */
#include "library/table_edit.h"

#include <algorithm>
#include <cstdint>

#include "core/data.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_text.h"
#include "library/table_work.h"

namespace {

// Removes first..last from the work value. The positions are passed on as given, even when last <
// first or either lies past the table, so DataDeleteColumns and DataDeleteRows have to cope with
// both.
Data* DeleteSpan(Data* table, const Data* start, const Data* end, bool columns) {
  int first = 0, last = 0;
  if (Data* error = IndexArguments({{start, 0, &first}, {end, 0, &last}})) return error;
  if (!DataIsTextTable(table)) return DataTableError();
  Data* work = DataFindTemp1(table);
  if (columns) DataDeleteColumns(work, first, last);
  else DataDeleteRows(work, first, last);
  return work;
}

// The size after inserting n at position `at` into a dimension of `size`, as the width test
// counts it: position + n when the position lies beyond the size, else size + n.
std::int64_t SizeAfterInsert(int size, int at, int n) { return static_cast<std::int64_t>(at > size ? at : size) + n; }

Data* InsertSpan(Data* table, const Data* start, const Data* count, bool columns) {
  int at = 0, n = 0;
  if (Data* error = IndexArguments({{start, 0, &at}, {count, 0, &n}})) return error;
  if (!DataIsTextTable(table)) return DataTableError();
  // Tested on the size to come, before the table is touched: 998 columns with 3 more at column 2
  // make 1,001 and are refused, while 2 more make 1,000 and pass.
  if (SizeAfterInsert(columns ? table->cols : table->rows, at, n) > (columns ? kMaxCols : kMaxRows))
    return DataTableIndexError();
  Data* work = DataFindTemp1(table);
  if (columns) DataInsertColumns(work, at, n);
  else DataInsertRows(work, at, n);
  return work;
}

// Checks a column index and the table for the column built-ins; null when both are fine.
Data* ColumnArguments(const Data* table, const Data* whichcolumn, int* col) {
  if (Data* error = IndexArguments({{whichcolumn, kMaxCols, col}})) return error;
  if (!DataIsTextTable(table)) return DataTableError();
  return nullptr;
}

// One new column at col in the work value; the table may not grow beyond 1,000 columns.
// Null with *work set, or the error value.
Data* InsertOneColumn(Data* table, const Data* whichcolumn, int* col, Data** work) {
  if (Data* error = ColumnArguments(table, whichcolumn, col)) return error;
  // Up to the last column + 1 the table gains one column; farther out it is widened just enough to
  // reach col. With 3 columns, col 4 gives 4 (3 > 3 fails) and col 10 gives 10.
  int width_after = *col - 1 > table->cols ? *col : table->cols + 1;
  if (width_after > kMaxCols) return DataTableIndexError();
  *work = DataFindTemp1(table);
  DataInsertColumns(*work, *col, 1);
  return nullptr;
}

Data* Exchange(Data* table, const Data* first, const Data* second, bool columns) {
  int a = 0, b = 0;
  int limit = columns ? kMaxCols : kMaxRows;
  if (Data* error = IndexArguments({{first, limit, &a}, {second, limit, &b}})) return error;
  if (!DataIsTextTable(table)) return DataTableError();
  Data* work = DataFindTemp1(table);
  if (a == b) return work;
  if (columns) {
    // Growing first gives both indexes a real column. Exchanging 2 and 5 in a table 3 wide widens
    // it to 5; afterwards column 2 is empty and column 5 holds the old column 2.
    DataMakeRowsAndCols(work, std::max(a, b), 0);
    DataFlipColumns(work, a, b);
  } else {
    DataMakeRowsAndCols(work, 0, std::max(a, b));
    DataFlipRows(work, a, b);
  }
  return work;
}

}  // namespace

Data* DelCols(Data* tableinput, const Data* startcolumn, const Data* endcolumn) {
  return DeleteSpan(tableinput, startcolumn, endcolumn, true);
}

Data* DelCol(Data* tableinput, const Data* whichcolumn) { return DelCols(tableinput, whichcolumn, whichcolumn); }

Data* DelRows(Data* tableinput, const Data* startrow, const Data* endrow) {
  return DeleteSpan(tableinput, startrow, endrow, false);
}

Data* DelRow(Data* tableinput, const Data* whichrow) { return DelRows(tableinput, whichrow, whichrow); }

Data* InsCols(Data* tableinput, const Data* startcolstruct, const Data* numcolsstruct) {
  return InsertSpan(tableinput, startcolstruct, numcolsstruct, true);
}

Data* InsRows(Data* tableinput, const Data* startrowstruct, const Data* numrowsstruct) {
  return InsertSpan(tableinput, startrowstruct, numrowsstruct, false);
}

Data* InsFllCl(Data* inputtable, const Data* whichcolumn, const Data* initialvalue) {
  // Checked ahead of InsertOneColumn, which already edits the work value: a refusal after it would
  // leave the new column behind.
  if (DataIsTable(initialvalue)) return DataTableError();
  int col = 0;
  Data* work = nullptr;
  if (Data* error = InsertOneColumn(inputtable, whichcolumn, &col, &work)) return error;
  DataInsertValueIntoColumn(work, col, initialvalue->first());
  return work;
}

Data* InsIdxCl(Data* tableinput, const Data* whichcol) {
  int col = 0;
  Data* work = nullptr;
  if (Data* error = InsertOneColumn(tableinput, whichcol, &col, &work)) return error;
  DataInsertIndexIntoColumn(work, col);
  return work;
}

Data* FillCol(Data* inputtable, const Data* whichcolumn, const Data* initialvalue) {
  int col = 0;
  if (Data* error = ColumnArguments(inputtable, whichcolumn, &col)) return error;
  if (DataIsTable(initialvalue)) return DataTableError();
  Data* work = DataFindTemp1(inputtable);
  DataInsertValueIntoColumn(work, col, initialvalue->first());
  return work;
}

Data* FillRow(Data* inputtable, const Data* whichrow, const Data* initialvalue) {
  int row = 0;
  // ColumnArguments cannot serve here, as it tests against kMaxCols and a row may go up to
  // kMaxRows.
  if (Data* error = IndexArguments({{whichrow, kMaxRows, &row}})) return error;
  if (DataIsTable(initialvalue) || !DataIsTextTable(inputtable)) return DataTableError();
  Data* work = DataFindTemp1(inputtable);
  DataInsertValueIntoRow(work, row, initialvalue->first());
  return work;
}

Data* FllIdxCl(Data* inputtable, const Data* whichcolumn) {
  int col = 0;
  if (Data* error = ColumnArguments(inputtable, whichcolumn, &col)) return error;
  Data* work = DataFindTemp1(inputtable);
  DataInsertIndexIntoColumn(work, col);
  return work;
}

Data* SwchCols(Data* tableinput, const Data* col1struct, const Data* col2struct) {
  return Exchange(tableinput, col1struct, col2struct, true);
}

Data* SwchRows(Data* tableinput, const Data* row1struct, const Data* row2struct) {
  return Exchange(tableinput, row1struct, row2struct, false);
}

Data* TabFlipH(Data* tableinput) {
  if (!DataIsTextTable(tableinput)) return DataTableError();
  Data* work = DataFindTemp1(tableinput);
  // Swaps pairs from the outside in: with 5 columns, 1 with 5 and 2 with 4, the middle one
  // staying. Running past the half would swap the pairs back.
  for (int col = 1; col <= work->cols / 2; ++col) DataFlipColumns(work, col, work->cols + 1 - col);
  return work;
}

Data* TabFlipV(Data* tableinput) {
  if (!DataIsTextTable(tableinput)) return DataTableError();
  Data* work = DataFindTemp1(tableinput);
  // The same pairing by rows: 4 rows swap 1 with 4 and 2 with 3; with no row or a single one the
  // loop does not run.
  for (int row = 1; row <= work->rows / 2; ++row) DataFlipRows(work, row, work->rows + 1 - row);
  return work;
}
