// The page-language entries that treat a database as a whole: DBKILL, DBSTATUS, DBCOPY, DBMOVE.
#include <optional>
#include <string>
#include <vector>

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
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{},
                          [&](const std::string& path, Data* table) { return DbAnswer(do_kill_db(cx, path), table); });
}

Data* DBPurge(const DbContext& cx, const Data* dbname) {
  static const DbFrame frame{
      .reqtype = "dbpurge", .lock = DbLockKind::kWrite, .fallback = "Error Allocating Memory", .counted = true};
  // Its count stands beside every refusal, this one too.
  if (DbText(dbname).empty()) {
    Data* table = DbFalseTable("Missing Database Name");
    DataPutIndex(table, 1, 0, "0");
    return table;
  }
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{}, [&](const std::string& path, Data* table) {
    std::int32_t removed = 0;
    if (!do_purge_db(cx, path, &removed)) return false;
    DataPutIndex(table, 0, 0, "TRUE");
    DataPutIndex(table, 1, 0, std::to_string(removed));
    DataPutIndex(table, 0, 1, "OK");
    return true;
  });
}

Data* DBStatus(const DbContext& cx, const Data* dbname) {
  static const DbFrame frame{"dbstatus", DbLockKind::kNone, "Error Allocating Memory"};
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{}, [&](const std::string& path, Data* table) {
    // A name of no database answers as it is. A database is counted under the read
    // lock, as a state it was in before or after a write, with what a killed writer
    // left put right first; so is one whose look failed, which the look under the lock judges.
    const std::optional<std::vector<std::string>> found =
        ExistingDbFileNames(cx.settings, cx.files, path, {"db"}, kKudRead);
    if (found && (*found)[0].empty()) return do_status_db(cx, path, table);
    if (!LockForReading(cx.settings, cx.files, cx.db.locktable, cx.errors, path)) return false;
    const bool ok = do_status_db(cx, path, table);
    db_read_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, path);
    return ok;
  });
}

Data* DBCopyFiles(const DbContext& cx, const Data* olddbname, const Data* newdbname) {
  return RunOnBothForWriting(cx, olddbname, newdbname, "DBCOPY", "", LockFiles::kKeep,
                             [&](const TwoDatabases& names, Data* table) {
                               return DbAnswer(do_copy_db_files(cx, names.first, names.second), table);
                             });
}

Data* DBMove(const DbContext& cx, const Data* olddbname, const Data* newdbname) {
  // A move leaves no lock file of the old name.
  return RunOnBothForWriting(cx, olddbname, newdbname, "DBMOVE", "", LockFiles::kDropFirst,
                             [&](const TwoDatabases& names, Data* table) {
                               return DbAnswer(do_rename_db(cx, names.first, names.second), table);
                             });
}
