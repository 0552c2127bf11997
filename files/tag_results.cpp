#include "files/tag_results.h"

#include "core/data.h"
#include "core/variables.h"

Data* StatusTable(std::string_view p1, std::string_view p2) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, p1, "StatusTable");
  DataPutIndex(table, 0, 1, p2, "StatusTable");
  return table;
}

void SetTagResults(std::string_view p1, std::string_view p2) {
  Data* table = StatusTable(p1, p2);
  PutData("TAGRESULTS", table);
  DataFreeIfNecessary(table, "SetTagResults");
}
