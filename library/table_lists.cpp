/*
 * Turns tables into delimited text and such text into a column or row. Joining goes through
 * DataToListStruct for all cells, or through LineToList for one column or row. Splitting starts in
 * ListToLine, which checks the arguments, and goes on to MakeFromItemList, which sizes the new
 * table by the number of views that Pieces returns.
 */
#include "library/table_lists.h"

#include <vector>

#include "library/error_values.h"
#include "library/number_args.h"
#include "library/table_text.h"
#include "library/table_work.h"

std::size_t DataTotalLength(const Data* data) {
  std::size_t total = 0;
  for (const std::string& cell : data->text) total += cell.size();
  return total;
}

std::string DataToListStruct(const Data* data, std::string_view delimiter) {
  std::size_t cells = data->text.size();
  std::string list;
  // Reserves the exact final length, as 3 cells need 2 delimiters. The test for zero cells keeps
  // the unsigned cells - 1 from wrapping round.
  list.reserve(DataTotalLength(data) + (cells > 0 ? (cells - 1) * delimiter.size() : 0));
  for (std::size_t i = 0; i < cells; ++i) {
    if (i > 0) list.append(delimiter);
    list.append(data->text[i]);
  }
  return list;
}

namespace {

// Joins one column (row) of the table, the first without `which`; beyond the table's extent
// the line is all empty cells.
Data* LineToList(const Data* inputtable, const Data* which, const Data* delimiterstruct, bool column) {
  if (!DataIsTextTable(inputtable) || !DataIsTextTable(delimiterstruct) || DataIsTable(delimiterstruct))
    return DataTableError();
  // Stays 1, the first column or row, when `which` is null.
  int index = 1;
  if (which)
    if (Data* error = IndexArguments({{which, column ? kMaxCols : kMaxRows, &index}})) return error;
  const std::string& delimiter = delimiterstruct->first();
  int count = column ? inputtable->rows : inputtable->cols;
  std::string list;
  for (int k = 0; k < count; ++k) {
    if (k > 0) list += delimiter;
    list += column ? inputtable->cell(index - 1, k) : inputtable->cell(k, index - 1);
  }
  return DataCreateString(list);
}

// Splits text into views, which are valid only as long as the text they point into. Delimiters at
// the edges or side by side give empty pieces: "a,," split at "," yields "a", "" and "".
std::vector<std::string_view> Pieces(std::string_view text, std::string_view delimiter, std::size_t limit,
                                     bool* toomany) {
  std::vector<std::string_view> pieces;
  *toomany = false;
  // An empty delimiter would be found at each start without moving on, filling the list with empty
  // pieces up to the limit.
  if (text.empty() || delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (;;) {
    // Another piece is due but the list is full: with a limit of 2, "a,b" returns before this
    // point and "a,b,c" sets the flag.
    if (pieces.size() == limit) {
      *toomany = true;
      return pieces;
    }
    std::size_t found = text.find(delimiter, start);
    if (found == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
}

Data* MakeFromItemList(std::string_view text, std::string_view delimiter, bool column) {
  bool toomany = false;
  std::vector<std::string_view> pieces = Pieces(text, delimiter, column ? kMaxRows : kMaxCols, &toomany);
  // The pieces found so far are dropped, so a list that is too long gives an error and no
  // shortened table.
  if (toomany) return DataCreateError();
  Data* result = DataCreateText();
  int count = static_cast<int>(pieces.size());
  if (column) DataSetRowsAndColsText(result, 1, count);
  else DataSetRowsAndColsText(result, count, 1);
  // Copies the views into cells; in a single column or row the storage index is simply k.
  for (std::size_t k = 0; k < pieces.size(); ++k) result->text[k].assign(pieces[k]);
  return result;
}

Data* ListToLine(const Data* liststruct, const Data* delimiterstruct, bool column) {
  if (!DataIsTextTable(liststruct) || !DataIsTextTable(delimiterstruct) || DataIsTable(liststruct) ||
      DataIsTable(delimiterstruct))
    return DataTableError();
  return MakeFromItemList(liststruct->first(), delimiterstruct->first(), column);
}

}  // namespace

Data* NClToLst(const Data* t, const Data* c, const Data* d) { return LineToList(t, c, d, true); }
Data* NRwToLst(const Data* t, const Data* r, const Data* d) { return LineToList(t, r, d, false); }

Data* ColToLst(const Data* t, const Data* d) { return LineToList(t, nullptr, d, true); }
Data* RowToLst(const Data* t, const Data* d) { return LineToList(t, nullptr, d, false); }

Data* LstToCol(const Data* l, const Data* d) { return ListToLine(l, d, true); }
Data* LstToRow(const Data* l, const Data* d) { return ListToLine(l, d, false); }

Data* TableToList(const Data* table, const Data* delimiter) {
  if (!DataIsTextTable(table) || !DataIsTextTable(delimiter) || delimiter->rows != 1 || delimiter->cols != 1)
    return DataCreateError();
  return DataCreateString(DataToListStruct(table, delimiter->first()));
}
