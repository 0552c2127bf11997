#include "library/table_join.h"

#include <cstdint>

#include "core/data.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_work.h"

namespace {

// Writes `from` into the work value of `to` at (col, row), 1-based, moving its cells when
// nothing else holds them.
Data* WriteInto(Data* to, int col, int row, Data* from) {
  Data* work = DataFindTemp1(to);
  if (DataIsLocked(from) || from == work) {
    Data* copy = DataCopy(from);
    DataWriteDataIntoData(work, col, row, copy);
    DataFree(copy, "WriteInto");
  } else {
    DataWriteDataIntoData(work, col, row, from);
  }
  return work;
}

}  // namespace

Data* Append(Data* tableinput1, Data* tableinput2) {
  if (!DataIsTextTable(tableinput1) || !DataIsTextTable(tableinput2)) return DataTableError();
  if (static_cast<std::int64_t>(tableinput1->rows) + tableinput2->rows > kMaxRows) return DataTableIndexError();
  return WriteInto(tableinput1, 1, tableinput1->rows + 1, tableinput2);
}

Data* Merge(Data* tableinput1, Data* tableinput2) {
  if (!DataIsTextTable(tableinput1) || !DataIsTextTable(tableinput2)) return DataTableError();
  if (static_cast<std::int64_t>(tableinput1->cols) + tableinput2->cols > kMaxCols) return DataTableIndexError();
  return WriteInto(tableinput1, tableinput1->cols + 1, 1, tableinput2);
}

Data* TabToTab(Data* totable, const Data* startcolumn, const Data* startrow, Data* fromtable) {
  int col = 0, row = 0;
  if (Data* error = IndexArguments({{startcolumn, 0, &col}, {startrow, 0, &row}})) return error;
  if (!DataIsTextTable(totable) || !DataIsTextTable(fromtable)) return DataTableError();
  if (static_cast<std::int64_t>(fromtable->cols) + col > kMaxCols ||
      static_cast<std::int64_t>(fromtable->rows) + row > kMaxRows)
    return DataTableIndexError();
  return WriteInto(totable, col, row, fromtable);
}
