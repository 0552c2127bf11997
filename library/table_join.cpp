/*
 * Writes one table into another: below it, to its right or at a given cell. Each built-in first
 * refuses bad arguments and sizes beyond the limits, then gives WriteInto the target, a 1-based
 * position and the source. The target is the work value from DataFindTemp1, except in
 * AppendInPlace, which writes straight into its first argument.
 */
#include "library/table_join.h"

#include <cstdint>

#include "core/data.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_work.h"

namespace {

// Writes `from` into `work` at (col, row), 1-based, moving its cells when nothing else holds them.
Data* WriteInto(Data* work, int col, int row, Data* from) {
  // The plain write may take the cells out of `from`. A value held elsewhere, or one written into
  // itself as in Append(t, t), therefore goes in as a copy, which is freed once written.
  if (DataIsLocked(from) || from == work) {
    Data* copy = DataCopy(from);
    DataWriteDataIntoData(work, col, row, copy);
    DataFree(copy);
  } else {
    DataWriteDataIntoData(work, col, row, from);
  }
  return work;
}

// Why table2 cannot go below table1, or null when it can.
Data* AppendRefused(const Data* tableinput1, const Data* tableinput2) {
  if (!DataIsTextTable(tableinput1) || !DataIsTextTable(tableinput2)) return DataTableError();
  if (static_cast<std::int64_t>(tableinput1->rows) + tableinput2->rows > kMaxRows) return DataTableIndexError();
  return nullptr;
}

}  // namespace

Data* Append(Data* tableinput1, Data* tableinput2) {
  if (Data* error = AppendRefused(tableinput1, tableinput2)) return error;
  return WriteInto(DataFindTemp1(tableinput1), 1, tableinput1->rows + 1, tableinput2);
}

Data* AppendInPlace(Data* tableinput1, Data* tableinput2) {
  if (Data* error = AppendRefused(tableinput1, tableinput2)) return error;
  return WriteInto(tableinput1, 1, tableinput1->rows + 1, tableinput2);
}

Data* Merge(Data* tableinput1, Data* tableinput2) {
  if (!DataIsTextTable(tableinput1) || !DataIsTextTable(tableinput2)) return DataTableError();
  if (static_cast<std::int64_t>(tableinput1->cols) + tableinput2->cols > kMaxCols) return DataTableIndexError();
  return WriteInto(DataFindTemp1(tableinput1), tableinput1->cols + 1, 1, tableinput2);
}

Data* TabToTab(Data* totable, const Data* startcolumn, const Data* startrow, Data* fromtable) {
  int col = 0, row = 0;
  if (Data* error = IndexArguments({{startcolumn, 0, &col}, {startrow, 0, &row}})) return error;
  if (!DataIsTextTable(totable) || !DataIsTextTable(fromtable)) return DataTableError();
  // The sums are formed in 64 bits so that a large position cannot overflow int. A source 3
  // columns wide passes at column 997 (1,000) and is refused at 998 (1,001).
  if (static_cast<std::int64_t>(fromtable->cols) + col > kMaxCols ||
      static_cast<std::int64_t>(fromtable->rows) + row > kMaxRows)
    return DataTableIndexError();
  return WriteInto(DataFindTemp1(totable), col, row, fromtable);
}
