#include "core/data.h"
#include "database/database.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/db_schema.h"

Data* DBCreate(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors,
               const Data* dbname) {
  static const DbFrame frame{"dbcreate", DbLockKind::kWrite, "Unknown Error"};
  return RunDatabaseFrame(vars, db, settings, files, errors, dbname, frame, std::array<std::string, 6>{},
                          [&](const std::string& path, Data* table) {
                            return do_create_db(settings, files, db.dbstate, errors, path, table);
                          });
}
