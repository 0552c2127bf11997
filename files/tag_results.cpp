#include "files/tag_results.h"

#include <string>

#include "core/data.h"
#include "core/variables.h"

namespace {
constexpr const char* kLabel = "SetTagResults";

void Store(Data* table) {
  PutData("TAGRESULTS", table);
  DataFreeIfNecessary(table, kLabel);
}
}  // namespace

void SetTagResults(std::string_view p1, std::string_view p2) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, p1, kLabel);
  DataPutIndex(table, 0, 1, p2, kLabel);
  Store(table);
}

void SetCopyResults(bool complete, long written, long total) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 4, 2);
  DataPutIndex(table, 0, 0, "TRUE", kLabel);
  DataPutIndex(table, 0, 1, "OK", kLabel);
  DataPutIndex(table, 1, 0, complete ? "COMPLETE" : "INCOMPLETE", kLabel);
  DataPutIndex(table, 2, 0, std::to_string(written), kLabel);
  DataPutIndex(table, 3, 0, std::to_string(total), kLabel);
  Store(table);
}
