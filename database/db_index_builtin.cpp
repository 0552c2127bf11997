#include "core/data.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/index_build.h"
#include "database/key_values.h"

Data* DBIndex(const DbContext& cx, const Data* dbname, const Data* maxrec) {
  static const DbFrame frame{"dbindex", DbLockKind::kWrite, "Error Allocating Memory"};
  const std::string& name = dbname && dbname->type == DATA_TEXT ? dbname->first() : Data::empty_cell();
  const std::string& maximum = maxrec && maxrec->type == DATA_TEXT ? maxrec->first() : Data::empty_cell();
  if (name.empty()) return DbFalseTable("Missing Database Name");
  if (maximum.empty()) return DbFalseTable("Empty Argument String");
  return RunDatabaseFrame(cx, dbname, frame, {maximum}, [&](const std::string& path, Data* table) {
    return do_index_db(cx, path, IntegerKey(maximum), table);
  });
}
