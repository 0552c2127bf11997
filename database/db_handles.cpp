/*
 * Turns a "$name" into the database name that a table of handles gives for it.
 * ResolveDatabaseHandle takes off the dollar sign, gets the table from HandleTable and uses the
 * first row whose column 0 equals the name in any letter case. The table stays in a session
 * variable between calls, so a later lookup needs no file; a failed load leaves an ERROR cell
 * there, which makes the next call load again.
 */
#include "database/db_handles.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/delimited_files.h"

namespace {

constexpr std::size_t kMaxHandleName = 256;  // "$" included
constexpr const char* kHandlesVariable = "KARVIS.HANDLES";

bool RemoveDollar(Errors& errors, std::string_view dbname, std::string* name) {
  if (dbname.empty()) {
    SetErrmsg(errors, "Handle Name Is Empty");
    return false;
  }
  // A text of 256 characters is refused already, so the longest name that passes has 254 after its
  // dollar sign.
  if (dbname.size() >= kMaxHandleName) {
    SetErrmsg(errors, "Handle Name Too Long: " + std::string(Excerpt(dbname)));
    return false;
  }
  if (dbname[0] != '$') {
    SetErrmsg(errors, "Handle Name Does Not Start with $: " + std::string(dbname));
    return false;
  }
  *name = std::string(dbname.substr(1));
  return true;
}

bool IsError(const Data* value) {
  return value->type == DATA_TEXT && value->rows == 1 && value->cols == 1 && value->first() == "ERROR";
}

// The session's table of handles, read from handle.conf the first time (and again while the
// file is missing). Released with DataFreeIfNecessary.
Data* HandleTable(Variables& vars, const Settings& settings, Files& files, Errors& errors) {
  Data* table = GetData(vars, kHandlesVariable);
  if (!IsError(table)) return table;
  DataFreeIfNecessary(table);
  std::string path;
  {
    SkipSandbox skip(files);  // the engine's own configuration
    path = constructfilename(settings, files, "/system/conf/handle.conf", kKudRead);
  }
  bool ok = false;
  Data* loaded = path.empty() ? nullptr : ReadDelimitedTable(errors, path, ",", nullptr, &ok);
  if (!loaded || !ok) {
    if (loaded) DataFree(loaded);
    loaded = DataCreateError();
  }
  EnginePutData(vars, kHandlesVariable, loaded);
  return GetData(vars, kHandlesVariable);
}

}  // namespace

bool ResolveDatabaseHandle(const DbContext& cx, std::string_view handle, std::string* target) {
  std::string name;
  if (!RemoveDollar(cx.errors, handle, &name)) return false;
  Data* table = HandleTable(cx.vars, cx.settings, cx.files, cx.errors);
  // Doubles as the success flag: it starts as the message for a name not found, which also answers
  // for a table that could not be loaded, and only a row of type A clears it.
  std::string failure = "Undefined Handle: " + name;
  if (table->type == DATA_TEXT && !IsError(table)) {
    for (int r = 0; r < table->rows; ++r) {
      if (!EqualsIgnoreCase(table->cell(0, r), name)) continue;
      const std::string type = table->cols > 1 ? table->cell(1, r) : "";
      if (type.empty()) {
        failure = "Missing Handle Type For " + name + " In handle.conf";
      } else if (AsciiUpper(type[0]) != 'A') {
        failure = "Unknown Database Handle Type for " + std::string(handle);
      } else {
        *target = table->cols > 2 ? table->cell(2, r) : "";
        // A row of type A with no third column gives an empty target and still answers true.
        failure.clear();
      }
      break;
    }
  }
  DataFreeIfNecessary(table);
  if (failure.empty()) return true;
  SetErrmsg(cx.errors, failure);
  return false;
}
