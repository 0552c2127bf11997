/*
 * Answers the index built-in: it refuses empty arguments, then runs do_index_db under the frame's
 * write lock and puts the two counts it gives back into the results table.
 */
#include "core/data.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/index_build.h"
#include "database/key_values.h"

Data* DBIndex(const DbContext& cx, const Data* dbname, const Data* maxrec) {
  static const DbFrame frame{"dbindex", DbLockKind::kWrite, "Error Allocating Memory"};
  // A missing or non-text value reads as empty text here, so it is refused below before the frame
  // runs.
  const std::string& maximum = DbText(maxrec);
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (maximum.empty()) return DbFalseTable("Empty Argument String");
  return RunDatabaseFrame(cx, dbname, frame, {maximum}, [&](const std::string& path, Data* table) {
    std::int64_t indexed = 0, unindexed = 0;
    if (!do_index_db(cx, path, IntegerKey(maximum), &indexed, &unindexed)) return false;
    DataPutIndex(table, 0, 0, "TRUE");
    DataPutIndex(table, 1, 0, std::to_string(indexed));
    DataPutIndex(table, 2, 0, std::to_string(unindexed));
    DataPutIndex(table, 0, 1, "OK");
    return true;
  });
}
