/*
 * Tells tables from single values and flattens a table into one text, measuring the total length
 * first so that the allocation check comes before any joining.
 */
#include "library/table_text.h"

#include <string>

#include "core/data.h"
#include "core/memory.h"

int DataIsTable(const Data* data) { return (data->rows > 1 || data->cols > 1) ? 1 : 0; }

long DataStringLength(const Data* data) {
  long length = 1;
  for (const std::string& cell : data->text) length += static_cast<long>(cell.size());
  return length;
}

// Cells "ab", "" and "c" give a checked length of 4 and the text "abc"; the extra 1 keeps the
// length above zero even when all cells are empty.
Data* DataConvertToList(const Data* input) {
  std::size_t length = static_cast<std::size_t>(DataStringLength(input));
  CheckAllocation(length, "DataConvertToList");
  std::string joined;
  joined.reserve(length);
  for (const std::string& cell : input->text) joined += cell;
  Data* result = DataCreateText();
  DataSetNoCopy(result, std::move(joined));
  return result;
}
