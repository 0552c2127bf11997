/*
 * Builds small status tables and stores them in TAGRESULTS, where each call replaces the value of
 * the one before; SetTagResults serves plain outcomes, SetCopyResults adds the progress of a copy.
 */
#include "files/tag_results.h"

#include <string>

#include "core/data.h"
#include "core/variables.h"

Data* StatusTable(std::string_view p1, std::string_view p2) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, p1);
  DataPutIndex(table, 0, 1, p2);
  return table;
}

void SetTagResults(Variables& vars, std::string_view p1, std::string_view p2) {
  Data* table = StatusTable(p1, p2);
  PutData(vars, "TAGRESULTS", table);
  DataFreeIfNecessary(table);
}

void SetCopyResults(Variables& vars, bool complete, long written, long total) {
  // Columns come before rows in these calls: four columns, two rows. The second row is filled only
  // under the first column.
  Data* table = DataSetRowsAndCols(DataCreateText(), 4, 2);
  DataPutIndex(table, 0, 0, "TRUE");
  DataPutIndex(table, 0, 1, "OK");
  DataPutIndex(table, 1, 0, complete ? "COMPLETE" : "INCOMPLETE");
  DataPutIndex(table, 2, 0, std::to_string(written));
  DataPutIndex(table, 3, 0, std::to_string(total));
  PutData(vars, "TAGRESULTS", table);
  DataFreeIfNecessary(table);
}

std::string NoSuchFileReason(std::string_view name) {
  std::string reason = "No such file: " + std::string(name);
  // rfind from position 0 can match only at the start, so it tests the prefix.
  if (name.rfind("/upload/", 0) == 0) reason += " (an upload is named by its form field)";
  return reason;
}
