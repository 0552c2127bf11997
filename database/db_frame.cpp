/*
 * Carries a database built-in from its name argument to its results table. The frame resolves
 * handles, finds where the database lies, and either forwards the request to the member host or
 * locks the local database, runs the core and unlocks. A core fails by returning false with its
 * message in errors, and the frame turns that into a FALSE table. The flag global_dbopenfailed in
 * the shared state is cleared before the core and read after it.
 */
#include "database/db_frame.h"

#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_handles.h"
#include "database/db_schema.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/sandbox.h"

namespace {

// Bounds the chain, so handles that name each other end in an error: eight are followed, and a
// ninth is refused.
constexpr int kMaxHandleDepth = 8;

// Resizing first drops whatever else a core put into the table before it failed.
void DbSetFalse(Data* table, std::string_view message) {
  DataSetRowsAndCols(table, 1, 2);
  DataPutIndex(table, 0, 0, "FALSE");
  DataPutIndex(table, 0, 1, message);
}

}  // namespace

// Null and non-text values read as empty. The reference points into the value itself, so copy the
// text if it must outlive the value.
const std::string& DbText(const Data* value) {
  return value && value->type == DATA_TEXT ? value->first() : Data::empty_cell();
}

void DbSetTrue(Data* table) {
  DataPutIndex(table, 0, 0, "TRUE");
  DataPutIndex(table, 0, 1, "OK");
}

// A failure leaves the table alone, because the frame fills it from the error message.
bool DbAnswer(bool ok, Data* table) {
  if (ok) DbSetTrue(table);
  return ok;
}

Data* DbFalseTable(std::string_view message) {
  Data* table = DataCreateText();
  DbSetFalse(table, message);
  return table;
}

// Names stand in row 0 and values in row 1. A table of another shape is ignored whole, while a bad
// name skips just its own column.
void SetVariablesFromRemoteRecord(Variables& vars, const Data* second) {
  if (!second || second->type != DATA_TEXT || second->rows != 2 || second->cols > kMaxFields) return;
  for (int c = 0; c < second->cols; ++c) {
    // Only names a database field can have: a peer's reply creates no other variables.
    const std::string& name = second->cell(c, 0);
    if (!IsPossibleFieldName(name)) continue;
    PutDataLocal(vars, name, DataCreateString(second->cell(c, 1)));
  }
}

// Rewrites the name in place; after a failure it holds the last handle reached, not necessarily
// the one passed in.
bool ResolveDatabaseHandles(const DbContext& cx, std::string* name) {
  // A handle names a database (or another handle); a chain of them is followed a few steps.
  for (int depth = 0; !name->empty() && (*name)[0] == '$'; ++depth) {
    std::string target;
    if (depth >= kMaxHandleDepth) {
      SetErrmsg(cx.errors, "Undefined Handle: " + name->substr(1));
      return false;
    }
    if (!ResolveDatabaseHandle(cx, *name, &target)) return false;
    *name = target;
  }
  if (name->empty()) SetErrmsg(cx.errors, "Missing Database Name");
  return !name->empty();
}

Data* RunDatabaseFrame(const DbContext& cx, const Data* dbname, const DbFrame& frame,
                       const std::array<std::string, 6>& fields, const DbCore& core, const DbRemote& remote) {
  return RunDatabaseFrame(
      cx, dbname, frame,
      [&](std::array<std::string, 6>& p) {
        // Copied only when the frame asks for the fields, which it does for a remote database
        // alone.
        p = fields;
        return true;
      },
      core, remote);
}

Data* RunDatabaseFrame(const DbContext& cx, const Data* dbname, const DbFrame& frame, const DbRequest& request,
                       const DbCore& core, const DbRemote& remote) {
  // What a core or a lock fails with is its own message, never one an earlier built-in left.
  cx.errors.errmsg.clear();
  std::string name = DbText(dbname);
  if (name.empty()) return DbFalseTable("Missing Database Name");
  if (!ResolveDatabaseHandles(cx, &name)) return DbFalseTable(cx.errors.errmsg);
  std::string host, path, local;
  const int where = is_networkpath(cx.settings, cx.files, name, &host, &path, &local);
  if (where < 0) return DbFalseTable(RefusalMessage(where));
  if (where == 1) {
    std::array<std::string, 6> fields;
    if (!request(fields)) return DbFalseTable(cx.errors.errmsg);
    // The member host gets the fields p1..p7: the path there and the request's own.
    std::vector<std::string> sent{path};
    sent.insert(sent.end(), fields.begin(), fields.end());
    Data* first = nullptr;
    Data* second = nullptr;
    // A call that succeeds without a first table also counts as failed. Either table may have
    // arrived by then, so both are freed.
    if (!CallClusterFunc(cx.vars, cx.files, host, frame.reqtype, sent, &first, &second) || !first) {
      if (first) DataFree(first);
      if (second) DataFree(second);
      return DbFalseTable("Network Call Failed");
    }
    // The callback may get a null second table. It borrows the table, which is freed right after.
    if (remote && first->first() != "FALSE") remote(second);
    if (second) DataFree(second);
    return first;
  }
  name = local;
  DbLockHandle lock = 0;
  if (frame.lock == DbLockKind::kWrite &&
      !LockForWriting(cx.settings, cx.files, cx.db.locktable, cx.errors, name, &lock))
    return DbFalseTable(cx.errors.errmsg);
  if (frame.lock == DbLockKind::kRead && !LockForReading(cx.settings, cx.files, cx.db.locktable, cx.errors, name))
    return DbFalseTable(cx.errors.errmsg);
  // A flag left set by an earlier built-in would make a failure here delete the lock file of a
  // database that exists.
  cx.db.dbstate.global_dbopenfailed = false;
  Data* table = DataCreateText();
  const bool ok = core(name, table);
  // A reader leaves the FILE-mode count before the lock file of a missing database goes.
  if (frame.lock == DbLockKind::kWrite) db_write_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, &lock, name);
  if (frame.lock == DbLockKind::kRead) db_read_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, name);
  // Comes after the unlock. When the core could not open the database, the lock file would
  // otherwise remain without one; drop_lock removes it whatever the outcome.
  if (frame.lock != DbLockKind::kNone && (frame.drop_lock || (!ok && cx.db.dbstate.global_dbopenfailed)))
    db_delete_lock(cx.settings, cx.files, cx.db.locktable, name);
  cx.db.dbstate.global_dbopenfailed = false;
  if (!ok) {
    // The message was cleared on entry, so an empty one means that the core gave no reason and the
    // frame's fallback stands in.
    DbSetFalse(table, cx.errors.errmsg.empty() ? frame.fallback : cx.errors.errmsg);
    if (frame.counted) DataPutIndex(table, 1, 0, "0");
  }
  return table;
}
