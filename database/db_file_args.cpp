/*
 * Checks a database name and a file name together before any lock is taken, then runs the checked
 * call through the database frame. CheckDbFileCall yields either a failure table, which the caller
 * must return at once, or the resolved names that RunFileFrame needs. Failures from both carry a
 * "0" count at (1,0).
 */
#include "database/db_file_args.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/db_frame.h"
#include "files/network_path.h"

namespace {

Data* Refusal(std::string_view message) {
  Data* table = DbFalseTable(message);
  DataPutIndex(table, 1, 0, "0");
  return table;
}

}  // namespace

DbFileCall CheckDbFileCall(const DbContext& cx, const Data* dbname, std::string_view file, bool args_ok,
                           std::string_view what, std::string_view file_missing) {
  // A handle that fails shows its own message, never one an earlier built-in left.
  cx.errors.errmsg.clear();
  DbFileCall call;
  call.dbname = DbText(dbname);
  std::string message;
  if (call.dbname.empty()) message = "Missing Database Name";
  else if (!ResolveDatabaseHandles(cx, &call.dbname)) message = cx.errors.errmsg;
  else if (file.empty() && !file_missing.empty()) message = file_missing;
  else if (!args_ok) message = "Empty Argument String";
  // Stops before the names are split, so the host checks below work on a resolved database name.
  if (!message.empty()) {
    call.failure = Refusal(message);
    return call;
  }
  const ScriptName db = SplitScriptName(cx.settings, cx.files, call.dbname);
  const ScriptName target = SplitScriptName(cx.settings, cx.files, file);
  const std::string File = std::string(what) + " File";
  if (db.bad() || target.bad()) {
    message = kBadFileName;
  } else if (db.refused()) {
    message = "Network Call Failed";
  } else if (db.remote()) {
    // Hosts are compared without regard to case. The file then travels as its path on that host,
    // without the host name.
    if (!target.remote()) message = "Network Database Requires Network " + File;
    else if (!EqualsIgnoreCase(db.host, target.host)) message = File + " Must Be On Same Server As Network Database";
    call.file = target.path;
  } else if (target.remote() || target.refused()) {
    message = "Local Database Requires Local " + File;
  } else {
    call.file = target.local;
  }
  if (!message.empty()) call.failure = Refusal(message);
  return call;
}

Data* RunFileFrame(const DbContext& cx, const DbFileCall& call, const DbFrame& frame,
                   const std::array<std::string, 6>& fields, const DbCore& core) {
  // The frame takes its name as Data, so a temporary carries it and is freed once the frame
  // returns.
  Data* name = DataCreateString(call.dbname);
  Data* table = RunDatabaseFrame(cx, name, frame, fields, core);
  DataFree(name);
  // A failure table that already has a second column, such as one the frame counted itself, is
  // left as it is.
  if (table->first() == "FALSE" && table->cols < 2) DataPutIndex(table, 1, 0, "0");
  return table;
}
