/*
 * Turns an index argument into a checked int and counts the cells that can be read. *index is
 * written only when every test has passed.
 */
#include "library/table_args.h"

#include <algorithm>

Data* TableIndexCheck(const Data* arg, long limit, int* index) {
  if (!IsTextValue(arg) || DataIsTable(arg)) return DataTableError();
  return TableIndexCheckText(arg->first(), limit, index);
}

Data* TableIndexCheckText(std::string_view text, long limit, int* index) {
  if (!IsLegalNumber(text)) return DataNumberError();
  double number = 0;
  if (ParseNumberWithErrorCheck(&number, text) == 2) return DataNumberTooBigError();
  if (!IsLongTest(number)) return DataPosIntegerError();
  if (number < 1) return DataPosIntegerError();
  // With a limit of 3, 2.5 and 0 have already failed above, 4 fails here and 3 passes.
  if (number > static_cast<double>(limit)) return DataTableIndexError();
  *index = static_cast<int>(number);
  return nullptr;
}

std::size_t CellCount(const Data* data) {
  if (data->rows <= 0 || data->cols <= 0) return 0;
  // The factors are widened before they are multiplied, so a large table does not overflow int.
  return std::min(data->text.size(), static_cast<std::size_t>(data->rows) * static_cast<std::size_t>(data->cols));
}
