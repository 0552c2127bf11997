/*
 * Creates a database by handing do_create_db to the shared frame runner, declared with the write
 * lock kind.
 */
#include "core/data.h"
#include "database/database.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/db_schema.h"

// The creating step uses the path the frame passes in, not dbname itself.
Data* DBCreate(const DbContext& cx, const Data* dbname) {
  static const DbFrame frame{"dbcreate", DbLockKind::kWrite, "Unknown Error"};
  return RunDatabaseFrame(cx, dbname, frame, std::array<std::string, 6>{}, [&](const std::string& path, Data* table) {
    return DbAnswer(do_create_db(cx, path), table);
  });
}
