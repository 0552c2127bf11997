// The page-language entries that treat a database as a whole: DBKILL, DBSTATUS, DBCOPY, DBMOVE.
#include "core/data.h"
#include "core/errors.h"
#include "database/database.h"
#include "database/db_builtins.h"
#include "database/db_exchange.h"
#include "database/db_file_set.h"
#include "database/db_frame.h"
#include "database/db_header.h"
#include "database/db_purge.h"
#include "database/db_status.h"
#include "database/two_database_frame.h"
#include "files/sandbox.h"

Data* DBKill(const DbContext& cx, const Data* dbname) {
  static const DbFrame frame{"dbkill", DbLockKind::kWrite, "Error Allocating Memory", true};
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{}, [&](const std::string& path, Data* table) {
    return DbAnswer(cx.errors, do_kill_db(cx, path), table);
  });
}

Data* DBPurge(const DbContext& cx, const Data* dbname) {
  static const DbFrame frame{"dbpurge", DbLockKind::kWrite, "Error Allocating Memory"};
  // Its count stands beside every refusal, this one too.
  if (DbText(dbname).empty()) {
    Data* table = DbFalseTable("Missing Database Name");
    DataPutIndex(table, 1, 0, "0");
    return table;
  }
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{},
                          [&](const std::string& path, Data* table) { return do_purge_db(cx, path, table); });
}

Data* DBStatus(const DbContext& cx, const Data* dbname) {
  static const DbFrame frame{"dbstatus", DbLockKind::kNone, "Error Allocating Memory"};
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{}, [&](const std::string& path, Data* table) {
    // A name of no database answers as it is. A database is counted under the read
    // lock, as a state it was in before or after a write, with what a killed writer
    // left put right first.
    if (ExistingDbFileName(cx.settings, cx.files, path, "db", kKudRead).empty()) return do_status_db(cx, path, table);
    if (!LockForReading(cx.settings, cx.files, cx.db.locktable, cx.errors, path)) {
      DbSetFalse(table, cx.errors.errmsg);
      return false;
    }
    const bool ok = do_status_db(cx, path, table);
    db_read_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, path);
    return ok;
  });
}

namespace {

// DBCOPY and DBMOVE: both write locks around the core. A move leaves no lock file of the old
// name; a data file that failed to open leaves none of the names concerned.
Data* RunOnBoth(const DbContext& cx, const Data* olddbname, const Data* newdbname, const char* keyword, bool move,
                bool (*core)(const DbContext&, std::string_view, std::string_view)) {
  TwoDatabases names;
  if (Data* refusal = CheckTwoDatabases(cx.settings, cx.files, olddbname, newdbname, keyword, &names)) return refusal;
  DbLockHandle old_lock = 0, new_lock = 0;
  if (!LockBothForWriting(cx.settings, cx.files, cx.db.locktable, cx.errors, names, &old_lock, &new_lock))
    return DbFalseTable(cx.errors.errmsg);
  cx.db.dbstate.global_dbopenfailed = false;
  Data* table = DataCreateText();
  const bool ok = DbAnswer(cx.errors, core(cx, names.first, names.second), table);
  db_write_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, &old_lock, names.first);
  db_write_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, &new_lock, names.second);
  const bool open_failed = !ok && cx.db.dbstate.global_dbopenfailed;
  if (move || open_failed) db_delete_lock(cx.settings, cx.files, cx.db.locktable, names.first);
  if (open_failed) db_delete_lock(cx.settings, cx.files, cx.db.locktable, names.second);
  cx.db.dbstate.global_dbopenfailed = false;
  return table;
}

}  // namespace

Data* DBCopyFiles(const DbContext& cx, const Data* olddbname, const Data* newdbname) {
  return RunOnBoth(cx, olddbname, newdbname, "DBCOPY", false, do_copy_db_files);
}

Data* DBMove(const DbContext& cx, const Data* olddbname, const Data* newdbname) {
  return RunOnBoth(cx, olddbname, newdbname, "DBMOVE", true, do_rename_db);
}
