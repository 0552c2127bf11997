// Data: the value of every expression and variable, a text table or a GIF image.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/number_model.h"

struct Data;

// An image value's picture, which only the images layer knows (GIFData, images/gifdata.h). It
// carries the operations on the value that holds it, since only that layer can do them; each
// works on `data`, the value whose picture it is.
class ImagePicture {
 public:
  virtual ~ImagePicture() = default;
  virtual Data* CopyValue(const Data* data) const = 0;
  virtual Data* SetRowsAndCols(Data* data, int cols, int rows) = 0;
  virtual void WriteValue(const Data* data, std::string& out) const = 0;
  virtual Data* FlushValue(Data* data) = 0;
};

enum DataType { DATA_TEXT = 0, DATA_GIF = 1 };

// What reading the first cell as a number gave, kept with the text it was read from. Cells are
// written in place from many places, so the answer holds only while the first cell still has
// that text. Kept for short texts other than plain whole numbers (decimals, blanks, words):
// comparing such a text is far cheaper than reading it again, while a plain whole number reads
// as fast as it compares.
struct NumberMemo {
  static constexpr std::size_t kLength = 15;
  static constexpr unsigned char kNone = 0xFF;
  std::array<char, kLength> text{};
  unsigned char length = kNone;  // kNone: nothing kept
  signed char code = 0;          // ReadNumberText's answer
  double value = 0;

  bool Holds(const std::string& cell) const;                      // what is kept is the answer for `cell`
  void Keep(const std::string& cell, int answer, double number);  // a short cell only
};

struct Data {
  int type = DATA_TEXT;
  int rows = 1;
  int cols = 1;
  int variablepointer = 0;   // 1 while one Variable owns the value
  int temporarycounter = 0;  // temporary holds
  // Cells, row-major: cell (col, row) at col + row * cols. The empty string is the null cell.
  std::vector<std::string> text;
  std::unique_ptr<ImagePicture> gifdata;
  mutable NumberMemo number;

  Data();
  ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // Fast access for readers; positions outside give the empty cell.
  const std::string& cell(int col, int row) const;
  const std::string& first() const { return text.empty() ? empty_cell() : text[0]; }
  static const std::string& empty_cell();
};

// Whether a text table holds its cols x rows cells (none when either is 0), as every access by
// position relies on; an image keeps no cells.
inline bool HoldsItsCells(const Data* data) {
  if (data->type != DATA_TEXT) return true;
  if (data->cols <= 0 || data->rows <= 0) return data->text.empty();
  return data->text.size() == static_cast<std::size_t>(data->cols) * static_cast<std::size_t>(data->rows);
}

// Limits of a text table.
constexpr int kMaxRows = 100000;
constexpr int kMaxCols = 1000;

// Whether a table of cols x rows read from `bytes` bytes of text is built: each cell costs the
// same empty or not, so the cells and the text the reader holds beside them may cost no more
// than 8 times the text and a fixed allowance, which leaves the run room within its rule.
inline bool ShapeFitsText(std::size_t cols, std::size_t rows, std::size_t bytes) {
  constexpr std::size_t kAllowance = 16u << 20;
  constexpr std::size_t kBytesPerByte = 8;
  return cols * rows * sizeof(std::string) + bytes <= kAllowance + kBytesPerByte * bytes;
}

// Constructors: each returns a new value nobody owns or holds.
Data* DataCreateVoid();
Data* DataCreateText();
Data* DataCreateString(std::string_view string);
Data* DataCreateError();
Data* DataCreateTrue();
Data* DataCreateFalse();
Data* DataCreateBool(bool value);
Data* DataCreateNumber(double number);  // DataSetNumber of a new value
Data* DataCopy(const Data* data);
Data* DataCopyText(const Data* data);

// Ownership and release. A check that finds a value's holds broken names the caller's place.
struct CallerPlace {
  const char* file;
  unsigned line;
};
void DataSetVarPointer(Data* data);
void DataUnsetVarPointer(Data* data, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
void DataSetTempPointer(Data* data);
void DataUnsetTempPointer(Data* data, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
int DataIsLocked(const Data* data);
void DataFreeIfNecessary(Data* data, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
void DataFree(Data* data, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
Data* DataFlush(Data* data);

// Tests.
int DataIsEmpty(const Data* data);
int DataIsError(const Data* data);

// Whole-value setters: drop every old cell, keep ownership and holds.
Data* DataSet(Data* data, std::string_view string);
Data* DataSetNoCopy(Data* data, std::string&& string);
Data* DataSetNumber(Data* data, double inputnumber);
// Re-shape to rows x cols null cells. Mind the order: the name says rows and columns, the
// arguments take columns first, as every cell access here does (col, row); the name is the
// system's own and stays.
Data* DataSetRowsAndCols(Data* data, int cols, int rows);
Data* DataSetRowsAndColsText(Data* data, int cols, int rows);

// Cell access, 0-based.
std::string DataGetIndex(const Data* data, int col, int row);
Data* DataGetIndexData(const Data* data, int col, int row);
void DataPutIndex(Data* data, int col, int row, std::string_view string);
void DataPutIndexNoCopy(Data* data, int col, int row, std::string&& string);
void DataPutIndexNumber(Data* data, int col, int row, long number);
void DataPutIndexData(Data* data, int col, int row, const Data* putdata);
void DataFlipItems(Data* data, int columnx, int rowx, int columny, int rowy);  // 1-based

// Shape operations (1-based, inclusive).
void DataMakeRowsAndCols(Data* data, int cols, int rows);
Data* DataToSubDataNew(const Data* data, int leftcolumn, int rightcolumn, int toprow, int bottomrow);
void DataDeleteColumns(Data* data, int start, int end);
void DataDeleteRows(Data* data, int start, int end);
void DataInsertColumns(Data* data, int startcol, int numcols);
void DataInsertRows(Data* data, int startrow, int numrows);
void DataInsertValueIntoColumn(Data* data, int column, std::string_view initialvalue);
void DataInsertValueIntoRow(Data* data, int row, std::string_view initialvalue);
void DataInsertIndexIntoColumn(Data* data, int column);
void DataFlipColumns(Data* data, int c1, int c2);
void DataFlipRows(Data* data, int r1, int r2);
void DataWriteDataIntoData(Data* table1, int startcolumn, int startrow, Data* table2);

// Aggregates: 0 success, 1 overflow, 2 a number too big, 3 no number at all.
int DataMax(double* result, const Data* data);
int DataMin(double* result, const Data* data);
int DataAve(double* result, const Data* data);
int DataMed(double* result, const Data* data);
int DataProd(double* result, const Data* data);
int DataSum(double* result, const Data* data);
int DataSumSquares(double* result, const Data* data);

// ReadNumberText of the first cell, remembered while the cell keeps its text. Plain whole
// numbers read faster than the memo compares.
int DataReadOtherNumber(const Data* data, double* value);
inline int DataReadNumber(const Data* data, double* value) {
  return ReadPlainWholeNumber(data->first(), value) ? kParseOk : DataReadOtherNumber(data, value);
}

// Number texts.
std::string NumberToText(double number);  // the cell text DataSetNumber stores ("ERROR" when it cannot be written)
// NumberToText into `out`, in place. True when the text is one whose reading is known without
// reading it: then `*reads_as` is what ReadNumberText gives for it.
bool WriteNumberText(double number, std::string& out, double* reads_as);
// The whole-number case of WriteNumberText: the digits, "-" before them below zero.
void WriteWholeNumberText(long long whole, std::string& out);
std::string PutIntegerIntoString(long number);
