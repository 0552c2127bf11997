/*
 * Stores a success flag as text in system.filestatus, then releases its own handle.
 */
#include "library/file_status.h"

#include "core/data.h"
#include "core/variables.h"

void SetFileStatus(Variables& vars, bool ok) {
  Data* status = DataCreateString(ok ? "TRUE" : "FALSE");
  PutData(vars, "system.filestatus", status);
  DataFreeIfNecessary(status);
}
