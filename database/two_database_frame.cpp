#include "database/two_database_frame.h"

#include "core/data.h"
#include "core/errors.h"
#include "database/db_exchange.h"
#include "database/db_file_set.h"
#include "database/db_frame.h"
#include "files/network_path.h"
#include "files/sandbox.h"

Data* CheckTwoDatabases(const Settings& settings, Files& files, const Data* first, const Data* second,
                        std::string_view keyword, TwoDatabases* names, std::string_view argument_failure) {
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

bool LockBothForWriting(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                        const TwoDatabases& names, DbLockHandle* first_lock, DbLockHandle* second_lock) {
  if (!LockForWriting(settings, files, locktable, errors, names.first, first_lock)) return false;
  if (!LockForWriting(settings, files, locktable, errors, names.second, second_lock)) {
    const std::string message = errors.errmsg;
    db_write_unlock(settings, files, locktable, errors, first_lock, names.first);
    SetErrmsg(errors, message);
    return false;
  }
  return true;
}
