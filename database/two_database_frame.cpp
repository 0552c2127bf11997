/*
 * Takes a request on two databases from its raw arguments to its result table. CheckTwoDatabases
 * turns the arguments into two distinct local names or a finished refusal, LockBoth then takes
 * both locks or neither, and RunOnBothForWriting runs a core between the two steps and the
 * unlocking. The locks must be held before the core opens anything.
 */
#include "database/two_database_frame.h"

#include <utility>

#include "core/data.h"
#include "core/errors.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_file_set.h"
#include "database/db_frame.h"
#include "files/network_path.h"
#include "files/sandbox.h"

// Null means go on; anything else is the table to return as it stands. `names` is filled only
// after every check has passed.
Data* CheckTwoDatabases(const DbContext& cx, const Data* first, const Data* second, std::string_view keyword,
                        TwoDatabases* names, std::string_view argument_failure) {
  const Settings& settings = cx.settings;
  Files& files = cx.files;
  // What a core or a lock fails with is its own message, never one an earlier built-in left.
  cx.errors.errmsg.clear();
  const std::string& a = DbText(first);
  const std::string& b = DbText(second);
  const std::string kw(keyword);
  if (a.empty() || b.empty()) return DbFalseTable("Missing Database Name");
  if (a[0] == '$' || b[0] == '$') return DbFalseTable(kw + " Does Not Support Handles");
  if (!argument_failure.empty()) return DbFalseTable(argument_failure);
  const ScriptName sa = SplitScriptName(settings, files, a), sb = SplitScriptName(settings, files, b);
  if (sa.bad() || sb.bad()) return DbFalseTable(kBadFileName);
  if (sa.where != 0 || sb.where != 0) return DbFalseTable(kw + " Does Not Support Network Databases");
  if (sa.local.empty() || sb.local.empty()) return DbFalseTable("Missing Database Name");
  // Writing a database onto itself would destroy it.
  if (SameDatabase(settings, files, sa.local, sb.local))
    return DbFalseTable(kw + " Source And Target Are The Same Database");
  names->first = sa.local;
  names->second = sb.local;
  return nullptr;
}

bool LockBoth(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors, const TwoDatabases& names,
              bool read_first, DbLockHandle* first_lock, DbLockHandle* second_lock) {
  struct Side {
    const std::string* name;
    bool read;
    DbLockHandle* lock;
  };
  Side sides[] = {{&names.first, read_first, first_lock}, {&names.second, false, second_lock}};
  // The order follows the names and not their roles: requests for A to B and for B to A lock the
  // same one first, so neither holds what the other waits for. Each side carries its own mode and
  // handle through the swap.
  if (!LockedBefore(settings, files, names.first, names.second)) std::swap(sides[0], sides[1]);
  const auto lock = [&](const Side& side) {
    return side.read ? LockForReading(settings, files, locktable, errors, *side.name)
                     : LockForWriting(settings, files, locktable, errors, *side.name, side.lock);
  };
  if (!lock(sides[0])) return false;
  if (!lock(sides[1])) {
    // Kept aside because the unlock gets the same errors object; the caller should see why the
    // second lock failed.
    const std::string message = errors.errmsg;
    if (sides[0].read) db_read_unlock(settings, files, locktable, errors, *sides[0].name);
    else db_write_unlock(settings, files, locktable, errors, sides[0].lock, *sides[0].name);
    SetErrmsg(errors, message);
    return false;
  }
  return true;
}

Data* RunOnBothForWriting(const DbContext& cx, const Data* first, const Data* second, std::string_view keyword,
                          std::string_view argument_failure, LockFiles lock_files, const TwoDbCore& core) {
  TwoDatabases names;
  if (Data* refusal = CheckTwoDatabases(cx, first, second, keyword, &names, argument_failure)) return refusal;
  DbLockHandle first_lock = 0, second_lock = 0;
  if (!LockBoth(cx.settings, cx.files, cx.db.locktable, cx.errors, names, false, &first_lock, &second_lock))
    return DbFalseTable(cx.errors.errmsg);
  // Cleared so that a set flag afterwards can only come from this run.
  cx.db.dbstate.global_dbopenfailed = false;
  Data* table = DataCreateText();
  const bool ok = core(names, table);
  db_write_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, &first_lock, names.first);
  db_write_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, &second_lock, names.second);
  // Read before the flag is reset below. kDropFirst removes the first lock file whether or not the
  // core succeeded; a failed open removes both.
  const bool open_failed = !ok && cx.db.dbstate.global_dbopenfailed;
  if (lock_files == LockFiles::kDropFirst || open_failed)
    db_delete_lock(cx.settings, cx.files, cx.db.locktable, names.first);
  if (open_failed) db_delete_lock(cx.settings, cx.files, cx.db.locktable, names.second);
  cx.db.dbstate.global_dbopenfailed = false;
  if (ok) return table;
  // Whatever the core had put in the table is dropped, and the caller gets only the message.
  DataFree(table);
  return DbFalseTable(cx.errors.errmsg);
}
