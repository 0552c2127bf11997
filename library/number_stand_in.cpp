// Placeholder until the number library lands: just enough of the number rules for variables.
#include "library/number_stand_in.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/data.h"
#include "core/mystring.h"

namespace {

// A table, a text that is no number and a number the parser refuses all read as false.
bool ReadNumber(const Data* data, double* number) {
  if (data->rows > 1 || data->cols > 1 || !IsLegalNumber(data->first())) return false;
  return ParseNumberWithErrorCheck(number, data->first()) == 0;
}

// Accepts whole numbers from 1 to limit and leaves out unset otherwise, so callers must test the
// result first.
bool ReadIndex(const Data* index, int limit, int* out) {
  double number = 0;
  if (!ReadNumber(index, &number) || !IsLongTest(number) || number < 1 || number > limit) return false;
  *out = static_cast<int>(number);
  return true;
}

std::string Flattened(const Data* data) {
  std::string text;
  for (const std::string& cell : data->text) text += cell;
  return text;
}

}  // namespace

Data* Plus(Data* left, Data* right, const char* debug) {
  bool left_single = left->rows == 1 && left->cols == 1 && IsLegalNumber(left->first());
  bool right_single = right->rows == 1 && right->cols == 1 && IsLegalNumber(right->first());
  // One operand that is not a single number turns the sum into a join: 1 and a give 1a, and a
  // table contributes its cells run together.
  if (!left_single || !right_single) return DataCreateString(Flattened(left) + Flattened(right), debug);
  double a = 0, b = 0;
  // A number text beyond the limit passed the test above, so it ends as an error here and is not
  // joined.
  if (!ReadNumber(left, &a) || !ReadNumber(right, &b) || std::fabs(a + b) > kNumberLimit)
    return DataCreateError(debug);
  return DataSetNumber(DataCreateText(), a + b, debug);
}

Data* GetItem(Data* tableinput, Data* whichcolumn, Data* whichrow) {
  int col = 0, row = 0;
  if (!ReadIndex(whichcolumn, kMaxCols, &col) || !ReadIndex(whichrow, kMaxRows, &row))
    return DataCreateError("GetItem");
  // Columns and rows count from 1 in the arguments and from 0 in the cell call.
  return DataGetIndexData(tableinput, col - 1, row - 1, "GetItem");
}

Data* PutItem(Data* tableinput, Data* whichcolumn, Data* whichrow, Data* newvalue) {
  int col = 0, row = 0;
  if (!ReadIndex(whichcolumn, kMaxCols, &col) || !ReadIndex(whichrow, kMaxRows, &row) || newvalue->rows > 1 ||
      newvalue->cols > 1)
    return DataCreateError("PutItem");
  // A locked table is copied and left unchanged; an unlocked one is altered in place and returned
  // itself. The caller must compare pointers before freeing either.
  Data* work = DataIsLocked(tableinput) ? DataCopy(tableinput) : tableinput;
  DataPutIndexData(work, col - 1, row - 1, newvalue);
  return work;
}
