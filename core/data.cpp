/*
 * Makes, copies, reshapes and frees the values the program works on: row-major text tables, or
 * images whose own operations are passed to the picture object they carry. Values come from a
 * small stack of recycled single cells or from the heap, and go back there once neither a variable
 * nor a temporary hold keeps them. Setters first turn a value into one empty text cell and then
 * fill it, while cell stores first grow the table until the position exists. Reshaping builds or
 * resizes the cell array before the new column and row counts are stored, so that shape and array
 * agree again when each operation ends.
 */
#include "core/data.h"

#include <array>
#include <cassert>
#include <utility>

#include "core/errors.h"
#include "core/memory.h"
#include "core/number_model.h"

Data::Data() : text(1) {}
Data::~Data() = default;

const std::string& Data::empty_cell() {
  static const std::string empty;
  return empty;
}

// Positions are checked twice: against the shape, then against the array itself, because an image
// keeps no cells whatever its rows and cols say. The reference points into the table or at the
// shared empty string, so it must not be kept across a change of shape.
const std::string& Data::cell(int col, int row) const {
  if (col < 0 || row < 0 || col >= cols || row >= rows) return empty_cell();
  std::size_t index = static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols);
  return index < text.size() ? text[index] : empty_cell();
}

namespace {

// Zero or negative sizes count as no cells; without the test a negative size would become a huge
// unsigned one.
std::size_t CellCount(long cols, long rows) {
  if (cols <= 0 || rows <= 0) return 0;
  return static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
}

// Allocates the cell array of a table of cols x rows, within the allocation bound.
std::vector<std::string> NewCells(long cols, long rows, const char* label) {
  std::size_t count = CellCount(cols, rows);
  // A product that wrapped around no longer divides back to the row count. It is refused here,
  // since the small wrapped count could otherwise pass the allocation check below.
  if (cols > 0 && rows > 0 && count / static_cast<std::size_t>(cols) != static_cast<std::size_t>(rows))
    AllocationFailed(static_cast<std::size_t>(-2), label);
  CheckAllocation(count * sizeof(std::string), label);
  return std::vector<std::string>(count);
}

// Every caller keeps (col, row) within the shape, and the shape counts the cells there are.
std::size_t Index(const Data* data, int col, int row) {
  // The assert is gone in builds with NDEBUG, so callers have to check or grow the table before
  // they ask for an index.
  assert(HoldsItsCells(data) && col >= 0 && row >= 0 && col < data->cols && row < data->rows);
  return static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(data->cols);
}

}  // namespace

namespace {

// Freed single cells are kept for the next value: an expression makes and drops several on
// every pass of a loop. The sanitizer build frees them, so that a value used after its release
// is still caught.
constexpr std::size_t kSpareValues = 256;
// A stack of fixed size: keeping a value is a store, never a reallocation, so that a free stays
// small enough to inline where it is called.
struct SpareValues {
  std::array<Data*, kSpareValues> values{};
  std::size_t count = 0;
};
// Allocated once and never deleted, so values released while static objects are being destroyed
// still find the stack. NewData and DeleteData take no lock around it, so they must not run at the
// same time on different threads.
SpareValues& spare = *new SpareValues();

// Takes the most recently freed value first. Either way the caller gets a 1 x 1 text value with an
// empty cell and no holds, which is what the constructors below build on.
Data* NewData() {
  if (spare.count == 0) return new Data();
  return spare.values[--spare.count];
}

// Out of line: inlined, the destructor would make every free save registers only it needs.
[[gnu::noinline]] void DestroyData(Data* data) { delete data; }

void DeleteData(Data* data) {
#ifndef KARVIS_SANITIZE
  // Only a plain single cell with a small buffer is kept, so the stack holds on to at most 256
  // buffers of 64 characters, about 16 KB of text. Larger tables, images and long texts go to the
  // destructor.
  if (spare.count < kSpareValues && data->type == DATA_TEXT && !data->gifdata && data->text.size() == 1 &&
      data->text[0].capacity() <= 64) {
    // These resets must leave the value just as the constructor would, because NewData hands it
    // out unchanged; a new field in Data needs its reset here too. The number memo can stay, as it
    // answers only for the text it was read from. Clearing the cell keeps its buffer for the next
    // text.
    data->rows = 1;
    data->cols = 1;
    data->variablepointer = 0;
    data->temporarycounter = 0;
    data->text[0].clear();
    spare.values[spare.count++] = data;
    return;
  }
#endif
  DestroyData(data);
}

}  // namespace

Data* DataCreateVoid() { return NewData(); }

Data* DataCreateText() { return NewData(); }

Data* DataCreateString(std::string_view string) {
  Data* data = NewData();
  data->text[0].append(string);  // the new cell is empty: append skips assign's overlap handling
  return data;
}

// A new value of a constant text: a copy of known length is a few stores, not a call.
template <std::size_t N>
static Data* CreateConstant(const char (&text)[N]) {
  // N counts the closing zero of the literal: "TRUE" has N = 5, and 4 characters are appended.
  Data* data = NewData();
  data->text[0].append(text, N - 1);
  return data;
}

Data* DataCreateError() { return CreateConstant("ERROR"); }
Data* DataCreateTrue() { return CreateConstant("TRUE"); }
Data* DataCreateFalse() { return CreateConstant("FALSE"); }
Data* DataCreateBool(bool value) { return value ? DataCreateTrue() : DataCreateFalse(); }

// The copy starts with no owner and no holds, whatever the source has. The number memo goes along,
// so a text already read as a number need not be read again.
Data* DataCopyText(const Data* data) {
  if (!data) return nullptr;
  Data* copy = NewData();
  copy->rows = data->rows;
  copy->cols = data->cols;
  // A single cell, the usual value, is copied into the new value's own cell.
  if (data->text.size() == 1) copy->text[0] = data->text[0];
  else copy->text = data->text;
  copy->number = data->number;
  return copy;
}

Data* DataCopy(const Data* data) {
  if (!data) return nullptr;
  if (data->type == DATA_TEXT) return DataCopyText(data);
  if (data->type == DATA_GIF) return data->gifdata->CopyValue(data);
  exit_message(Fmt("Unknown Data Type %d to DataCopy", data->type));
}

void DataSetVarPointer(Data* data) {
  if (data->variablepointer == 1) exit_message("Variable Pointer Is Being Set Twice In Data");
  data->variablepointer = 1;
}

// Whoever lets go last frees the value. With one temporary hold left, this call only clears the
// ownership, and the matching DataUnsetTempPointer releases it; with none left, the pointer is
// dead on return.
void DataUnsetVarPointer(Data* data, CallerPlace where) {
  data->variablepointer = 0;
  if (data->temporarycounter == 0) DataFree(data, where);
}

void DataSetTempPointer(Data* data) { data->temporarycounter++; }

void DataUnsetTempPointer(Data* data, CallerPlace where) {
  data->temporarycounter--;
  // Tested before the release below, so that one unset too many stops with the caller's file and
  // line.
  if (data->temporarycounter < 0) {
    exit_message(Fmt("Too Many Temporary Counter Frees - %s:%u", where.file, where.line));
  }
  if (data->temporarycounter == 0 && data->variablepointer == 0) DataFree(data, where);
}

int DataIsLocked(const Data* data) { return (data->variablepointer != 0 || data->temporarycounter > 0) ? 1 : 0; }

void DataFreeIfNecessary(Data* data, CallerPlace where) {
  if (data && data->variablepointer == 0 && data->temporarycounter == 0) DataFree(data, where);
}

// Out of line, so that the usual free stays small enough to inline.
[[gnu::noinline, gnu::cold]] static void ReportUnknownType(const Data* data, CallerPlace where) {
  ErrorLog("malloc.txt", Fmt("Data Free Unknown Data Type %d %s:%u", data->type, where.file, where.line));
}

// Does not look at ownership or holds; callers that are unsure use DataFreeIfNecessary. A value
// with an unknown type is logged and left in memory.
void DataFree(Data* data, CallerPlace where) {
  if (!data) return;
  if (data->type != DATA_TEXT && data->type != DATA_GIF) {
    ReportUnknownType(data, where);
    return;
  }
  DeleteData(data);
}

// Leaves a text value with 0 rows, 0 columns and no cells, but still alive with its owner and
// holds. Readers then get the empty cell, and DataMakeRowsAndCols gives it a shape again on the
// next store.
Data* DataFlush(Data* data) {
  if (data->type == DATA_TEXT) {
    data->text.clear();
    data->text.shrink_to_fit();
    data->rows = 0;
    data->cols = 0;
    return data;
  }
  if (data->type == DATA_GIF) return data->gifdata->FlushValue(data);
  exit_message(Fmt("Unknown Data Type %d to DataFlush", data->type));
}

// Only a 1 x 1 text value can be empty: a table of several empty cells is not, nor is a flushed
// one, whose row count is 0.
int DataIsEmpty(const Data* data) {
  return (data->type == DATA_TEXT && data->rows == 1 && data->cols == 1 && data->first().empty()) ? 1 : 0;
}

int DataIsError(const Data* data) {
  return (data->type == DATA_TEXT && data->rows == 1 && data->cols == 1 && data->first() == "ERROR") ? 1 : 0;
}

// Turns any value, image or table, into one empty text cell without touching its owner or holds. A
// value that already has one cell keeps that cell's buffer.
static void MakeSingleCell(Data* data) {
  data->gifdata.reset();
  data->type = DATA_TEXT;
  data->rows = 1;
  data->cols = 1;
  if (data->text.size() == 1) data->text[0].clear();
  else data->text.assign(1, std::string());
}

Data* DataSet(Data* data, std::string_view string) {
  std::string value(string);  // string may view a cell of data itself
  MakeSingleCell(data);
  data->text[0] = std::move(value);
  return data;
}

Data* DataSetNoCopy(Data* data, std::string&& string) {
  // Taken out first, because the string may be a cell of this very value, which MakeSingleCell
  // would clear.
  std::string value(std::move(string));
  MakeSingleCell(data);
  data->text[0] = std::move(value);
  return data;
}

// Writes the number into the single cell of `data`, keeping its reading where that is known.
static Data* WriteNumberCell(Data* data, double number) {
  std::string& cell = data->text[0];
  double reads_as = 0;
  // The memo has room for 15 characters, so a longer text is stored without one and is read again
  // when its number is needed.
  if (WriteNumberText(number, cell, &reads_as) && cell.size() <= NumberMemo::kLength)
    data->number.Keep(cell, kParseOk, reads_as);
  return data;
}

Data* DataSetNumber(Data* data, double inputnumber) {
  MakeSingleCell(data);
  return WriteNumberCell(data, inputnumber);
}

// A new value is one empty text cell already: arithmetic results skip making it one.
Data* DataCreateNumber(double number) { return WriteNumberCell(NewData(), number); }

// Old cells are dropped, not carried over; DataMakeRowsAndCols is the one that keeps them. The
// shape is stored only after the new array exists.
Data* DataSetRowsAndColsText(Data* data, int cols, int rows) {
  data->text = NewCells(cols, rows, "DataSetRowsAndCols");
  data->cols = cols;
  data->rows = rows;
  return data;
}

Data* DataSetRowsAndCols(Data* data, int cols, int rows) {
  if (data->type == DATA_TEXT) return DataSetRowsAndColsText(data, cols, rows);
  if (data->type == DATA_GIF) return data->gifdata->SetRowsAndCols(data, cols, rows);
  // No caller can go on with a value it cannot shape.
  exit_message(Fmt("Unknown Data Type %d to DataSetRowsAndCols", data->type));
}

std::string DataGetIndex(const Data* data, int col, int row) {
  if (data->type != DATA_TEXT) return std::string();
  return data->cell(col, row);
}

// An image gives an ERROR value here, whereas DataGetIndex gives an empty string for it. The
// caller owns the result.
Data* DataGetIndexData(const Data* data, int col, int row) {
  if (data->type != DATA_TEXT) return DataCreateError();
  return DataCreateString(data->cell(col, row));
}

// Grows the table just enough to hold the position: storing at (4, 0) in a 2 x 2 table makes it 5
// columns by 2 rows. Negative positions must be turned away before this call.
static std::string& CellForStore(Data* data, int col, int row) {
  if (col >= data->cols || row >= data->rows) DataMakeRowsAndCols(data, col + 1, row + 1);
  return data->text[Index(data, col, row)];
}

void DataPutIndex(Data* data, int col, int row, std::string_view string) {
  if (col < 0 || row < 0) return;  // never outside the table
  if (col < data->cols && row < data->rows) {
    // No growth moves the cells, so a text from one of them is still where it was.
    data->text[Index(data, col, row)].assign(string);
    return;
  }
  // Growing may move or free the cells, and the text may view one of them, so it is copied before
  // the table changes.
  std::string value(string);
  CellForStore(data, col, row) = std::move(value);
}

void DataPutIndexNoCopy(Data* data, int col, int row, std::string&& string) {
  if (col < 0 || row < 0) return;
  std::string value(std::move(string));
  CellForStore(data, col, row) = std::move(value);
}

void DataPutIndexNumber(Data* data, int col, int row, long number) {
  DataPutIndexNoCopy(data, col, row, std::to_string(number));
}

void DataPutIndexData(Data* data, int col, int row, const Data* putdata) {
  DataPutIndex(data, col, row, putdata->first());
}

// Positions outside the table make it grow instead of being refused. Swapping (1, 1) with (3, 1)
// in a table 2 columns wide adds a third column, moves the text there and leaves the first cell
// empty.
void DataFlipItems(Data* data, int columnx, int rowx, int columny, int rowy) {
  if (columnx < 1 || rowx < 1 || columny < 1 || rowy < 1) return;
  DataMakeRowsAndCols(data, std::max(columnx, columny), std::max(rowx, rowy));
  std::swap(data->text[Index(data, columnx - 1, rowx - 1)], data->text[Index(data, columny - 1, rowy - 1)]);
}

void DataMakeRowsAndCols(Data* data, int cols, int rows) {
  // A value without cells has nothing to keep, so it is shaped afresh, with at least one row and
  // one column.
  if (data->text.empty() || data->rows <= 0 || data->cols <= 0) {
    DataSetRowsAndColsText(data, std::max(cols, 1), std::max(rows, 1));
    return;
  }
  if (cols <= data->cols && rows <= data->rows) return;
  // Each direction only ever grows: asking for 3 columns and 1 row of a table with 2 columns and 5
  // rows gives 3 columns and 5 rows.
  int newcols = std::max(cols, data->cols);
  int newrows = std::max(rows, data->rows);
  if (newcols == data->cols) {
    // Only rows grow: the row-major array keeps its cells in place.
    std::size_t count = CellCount(newcols, newrows);
    CheckAllocation(count * sizeof(std::string), "DataMakeRowsAndCols");
    data->text.resize(count);
    data->rows = newrows;
    return;
  }
  // A wider row shifts the cells of later rows, so they are moved one by one into a new array.
  // Going from 2 to 3 columns, cell (1, 1) moves from index 3 to index 4.
  std::vector<std::string> cells = NewCells(newcols, newrows, "DataMakeRowsAndCols");
  for (int r = 0; r < data->rows; ++r)
    for (int c = 0; c < data->cols; ++c)
      cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(newcols)] =
          std::move(data->text[Index(data, c, r)]);
  data->text = std::move(cells);
  data->cols = newcols;
  data->rows = newrows;
}

// Copies the cells of the rectangle [left..right] x [top..bottom] (0-based, inclusive).
static std::vector<std::string> Rectangle(const Data* source, int left, int right, int top, int bottom) {
  assert(HoldsItsCells(source) && left >= 0 && top >= 0 && right < source->cols && bottom < source->rows);
  int cols = right - left + 1;
  int rows = bottom - top + 1;
  std::vector<std::string> cells = NewCells(cols, rows, "DataToSubData");
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      std::size_t from = static_cast<std::size_t>(left + c) +
                         static_cast<std::size_t>(top + r) * static_cast<std::size_t>(source->cols);
      std::size_t to = static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
      cells[to] = source->text[from];
    }
  return cells;
}

// Cuts the right and bottom edges down to the table through the references, then tells whether
// anything is left. With 3 columns, 2 to 9 becomes 2 to 3, while 5 to 9 fails because 5 lies
// beyond the clipped edge 3.
static bool ClipRectangle(const Data* data, int leftcolumn, int& rightcolumn, int toprow, int& bottomrow) {
  if (rightcolumn > data->cols) rightcolumn = data->cols;
  if (bottomrow > data->rows) bottomrow = data->rows;
  return leftcolumn >= 1 && toprow >= 1 && leftcolumn <= rightcolumn && toprow <= bottomrow;
}

// A rectangle with nothing in the table gives a single empty cell, not a null pointer. The source
// keeps its cells, since they are copied.
Data* DataToSubDataNew(const Data* data, int leftcolumn, int rightcolumn, int toprow, int bottomrow) {
  Data* result = DataCreateText();
  if (!ClipRectangle(data, leftcolumn, rightcolumn, toprow, bottomrow)) return result;
  result->text = Rectangle(data, leftcolumn - 1, rightcolumn - 1, toprow - 1, bottomrow - 1);
  result->cols = rightcolumn - leftcolumn + 1;
  result->rows = bottomrow - toprow + 1;
  return result;
}

// Moves out the cells outside the columns (or rows) [start..end], 1-based.
static std::vector<std::string> WithoutSpan(Data* data, bool columns, int start, int end, int* newcols, int* newrows) {
  assert(HoldsItsCells(data));
  int cols = data->cols, rows = data->rows;
  // Relies on a span already clipped by DeleteSpan; otherwise the new array would not match the
  // number of cells kept.
  int removed = end - start + 1;
  *newcols = columns ? cols - removed : cols;
  *newrows = columns ? rows : rows - removed;
  std::vector<std::string> cells = NewCells(*newcols, *newrows, "DataDelete");
  std::size_t to = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int pos = columns ? c + 1 : r + 1;
      if (pos >= start && pos <= end) continue;
      std::size_t from = static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
      // The scan runs in array order, so filling one slot after another keeps the rows right.
      // Deleting column 2 of a table with 3 columns and 2 rows moves indexes 0, 2, 3 and 5 to 0,
      // 1, 2 and 3.
      cells[to++] = std::move(data->text[from]);
    }
  return cells;
}

static void DeleteSpan(Data* data, bool columns, int start, int end) {
  int size = columns ? data->cols : data->rows;
  if (end > size) end = size;
  if (start < 1) start = 1;
  if (start > end) return;
  // Deleting everything leaves one empty cell, so the value never ends up without cells this way.
  if (start == 1 && end == size) {
    MakeSingleCell(data);
    return;
  }
  int newcols, newrows;
  std::vector<std::string> cells = WithoutSpan(data, columns, start, end, &newcols, &newrows);
  data->text = std::move(cells);
  data->cols = newcols;
  data->rows = newrows;
}

void DataDeleteColumns(Data* data, int start, int end) { DeleteSpan(data, true, start, end); }
void DataDeleteRows(Data* data, int start, int end) { DeleteSpan(data, false, start, end); }

void DataInsertColumns(Data* data, int startcol, int numcols) {
  if (startcol < 1 || numcols <= 0) return;
  // A start beyond the column after the last one also creates the columns in between: inserting 3
  // at column 5 of a 2-column table gives 4 + 3 = 7 columns. A start right after the last column
  // goes on below and appends.
  if (startcol - 1 > data->cols) {
    DataMakeRowsAndCols(data, startcol - 1 + numcols, data->rows);
    return;
  }
  long newcols = static_cast<long>(data->cols) + numcols;
  std::vector<std::string> cells = NewCells(newcols, data->rows, "DataInsertColumns");
  for (int r = 0; r < data->rows; ++r)
    for (int c = 0; c < data->cols; ++c) {
      // Columns from the insertion point on move right. Inserting 2 at column 2 of 3 sends the
      // 0-based columns 0, 1 and 2 to 0, 3 and 4, and the gap stays empty.
      long to_col = c + 1 >= startcol ? c + numcols : c;
      cells[static_cast<std::size_t>(to_col) + static_cast<std::size_t>(r) * static_cast<std::size_t>(newcols)] =
          std::move(data->text[Index(data, c, r)]);
    }
  data->text = std::move(cells);
  data->cols = static_cast<int>(newcols);
}

void DataInsertRows(Data* data, int startrow, int numrows) {
  if (startrow < 1 || numrows <= 0) return;
  if (startrow - 1 > data->rows) {
    DataMakeRowsAndCols(data, data->cols, startrow - 1 + numrows);
    return;
  }
  assert(HoldsItsCells(data));
  std::size_t cols = static_cast<std::size_t>(data->cols);
  std::size_t count = CellCount(data->cols, static_cast<long>(data->rows) + numrows);
  CheckAllocation(count * sizeof(std::string), "DataInsertRows");
  // Rows lie one after another in the array, so new ones are a single run of empty cells. With 3
  // columns, inserting 2 rows at row 2 puts 6 cells at index 3.
  auto at = data->text.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(startrow - 1) * cols);
  data->text.insert(at, static_cast<std::size_t>(numrows) * cols, std::string());
  data->rows += numrows;
}

void DataInsertValueIntoColumn(Data* data, int column, std::string_view initialvalue) {
  if (column < 1) return;
  // Copied because the text may view a cell that growth moves or the loop overwrites.
  std::string value(initialvalue);
  if (column > data->cols) DataMakeRowsAndCols(data, column, data->rows);
  // The row count is read after any growth, so a flushed table, which has just gained its first
  // row, is filled as well.
  for (int r = 0; r < data->rows; ++r) data->text[Index(data, column - 1, r)] = value;
}

void DataInsertValueIntoRow(Data* data, int row, std::string_view initialvalue) {
  if (row < 1) return;
  std::string value(initialvalue);
  if (row > data->rows) DataMakeRowsAndCols(data, data->cols, row);
  for (int c = 0; c < data->cols; ++c) data->text[Index(data, c, row - 1)] = value;
}

void DataInsertIndexIntoColumn(Data* data, int column) {
  if (column < 1) return;
  if (column > data->cols) DataMakeRowsAndCols(data, column, data->rows);
  for (int r = 0; r < data->rows; ++r) data->text[Index(data, column - 1, r)] = std::to_string(r + 1);
}

// Columns outside the table leave it unchanged; unlike DataFlipItems, this does not grow it.
void DataFlipColumns(Data* data, int c1, int c2) {
  if (c1 < 1 || c2 < 1 || c1 > data->cols || c2 > data->cols || c1 == c2) return;
  for (int r = 0; r < data->rows; ++r)
    std::swap(data->text[Index(data, c1 - 1, r)], data->text[Index(data, c2 - 1, r)]);
}

void DataFlipRows(Data* data, int r1, int r2) {
  if (r1 == r2 || r1 < 1 || r2 < 1 || r1 > data->rows || r2 > data->rows) return;
  for (int c = 0; c < data->cols; ++c)
    std::swap(data->text[Index(data, c, r1 - 1)], data->text[Index(data, c, r2 - 1)]);
}

// Moves the cells instead of copying them, so table2 keeps its shape but ends up with empty cells,
// unless both tables are the same value. table1 grows as needed: 2 columns written at column 3
// need 3 - 1 + 2 = 4.
void DataWriteDataIntoData(Data* table1, int startcolumn, int startrow, Data* table2) {
  if (startcolumn < 1 || startrow < 1) return;
  if (table1 == table2) {
    // Writing a table into itself writes what it held before.
    std::unique_ptr<Data> source(DataCopyText(table2));
    DataWriteDataIntoData(table1, startcolumn, startrow, source.get());
    return;
  }
  DataMakeRowsAndCols(table1, startcolumn - 1 + table2->cols, startrow - 1 + table2->rows);
  for (int r = 0; r < table2->rows; ++r)
    for (int c = 0; c < table2->cols; ++c) {
      std::string& from = table2->text[Index(table2, c, r)];
      table1->text[Index(table1, startcolumn - 1 + c, startrow - 1 + r)] = std::move(from);
      // A moved-from string may hold anything, so it is cleared to make it the empty cell.
      from.clear();
    }
}

std::string PutIntegerIntoString(long number) { return std::to_string(number); }
