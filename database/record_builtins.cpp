// The page-language entries of the record writes and of record navigation.
#include <array>

#include "core/data.h"
#include "core/errors.h"
#include "database/database.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/record_navigation.h"
#include "database/record_writes.h"

namespace {

const std::string& Text(const Data* value) {
  return value && value->type == DATA_TEXT ? value->first() : Data::empty_cell();
}

// The field list of DBADD and DBEDIT, which a member host needs written out.
struct FieldList {
  std::vector<fl_struct> items;
  bool given = false;
  FieldList(Variables& vars, const Data* fieldlist) {
    parse_fieldlist(vars, Text(fieldlist), &items);
    given = !Text(fieldlist).empty();
  }
  const std::vector<fl_struct>* list() const { return given ? &items : nullptr; }
};

}  // namespace

Data* DBAdd(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors, const Data* dbname,
            const Data* fieldlist) {
  static const DbFrame frame{"dbadd", DbLockKind::kWrite, "Unknown Error"};
  FieldList list(vars, fieldlist);
  return RunDatabaseFrame(
      vars, db, settings, files, errors, dbname, frame,
      [&](std::array<std::string, 6>& p, std::string& refusal) {
        if (!list.given) {
          refusal = "Network DBADD missing required fieldlist";
          return false;
        }
        p[0] = PackFieldList(list.items);
        p[1] = std::to_string(p[0].size());
        return true;
      },
      [&](const std::string& path, Data* table) {
        return do_add_db(vars, db, settings, files, errors, path, table, list.list());
      });
}

Data* DBEdit(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors, const Data* dbname,
             const Data* recordnumber, const Data* fieldlist) {
  static const DbFrame frame{"dbedit", DbLockKind::kWrite, "Error Allocating Memory"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (Text(recordnumber).empty()) return DbFalseTable("Empty Argument String");
  FieldList list(vars, fieldlist);
  const std::string number = Text(recordnumber);
  return RunDatabaseFrame(
      vars, db, settings, files, errors, dbname, frame,
      [&](std::array<std::string, 6>& p, std::string& refusal) {
        if (!list.given) {
          refusal = "Network DBEDIT missing required fieldlist";
          return false;
        }
        p[0] = number;
        p[1] = PackFieldList(list.items);
        p[2] = std::to_string(p[1].size());
        return true;
      },
      [&](const std::string& path, Data* table) {
        return do_edit_db(vars, db, settings, files, errors, path, number, table, list.list());
      });
}

Data* DBDelete(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors,
               const Data* dbname, const Data* recordnumber) {
  static const DbFrame frame{"dbdelete", DbLockKind::kWrite, "Error Allocating Memory"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (Text(recordnumber).empty()) return DbFalseTable("Empty Argument String");
  const std::string number = Text(recordnumber);
  return RunDatabaseFrame(vars, db, settings, files, errors, dbname, frame, {number},
                          [&](const std::string& path, Data* table) {
                            return do_delete_db(db, settings, files, errors, path, number, table);
                          });
}

Data* DBPoke(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors, const Data* dbname,
             const Data* recordnumber, const Data* changefield, const Data* changeval, const Data* compareval,
             const Data* docompare) {
  static const DbFrame frame{"dbpoke", DbLockKind::kWrite, "Unknown Error"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (Text(changefield).empty()) return DbFalseTable("Missing Poke Field Name");
  if (Text(recordnumber).empty()) return DbFalseTable("Empty Argument String");
  const std::string number = Text(recordnumber), field = Text(changefield), value = Text(changeval),
                    compare = Text(compareval), flag = Text(docompare);
  return RunDatabaseFrame(
      vars, db, settings, files, errors, dbname, frame, {number, field, value, compare, flag},
      [&](const std::string& path, Data* table) {
        if (do_poke_db(db, settings, files, errors, path, number, field, value, compare, flag) != 0) {
          DbSetFalse(table, errors.errmsg);
          return -1;
        }
        DbSetTrue(table);
        return 0;
      });
}

Data* DBGetRec(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors,
               const Data* dbname, const Data* recordnumber, const Data* whichflag, const Data* fromnet) {
  static const DbFrame frame{"dbgetrec", DbLockKind::kRead, "Error Allocating Memory"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (Text(whichflag).empty()) return DbFalseTable("Empty Argument String");
  const std::string number = Text(recordnumber), flag = Text(whichflag);
  const bool net = Text(fromnet) == "Y";
  return RunDatabaseFrame(
      vars, db, settings, files, errors, dbname, frame, {number, flag, "Y"},
      [&](const std::string& path, Data* table) {
        db.dbstate.global_fromnet = net;
        int result = do_getrec(vars, db, settings, files, errors, path, number, flag, table);
        db.dbstate.global_fromnet = false;
        return result;
      },
      [&vars](Data* second) { SetVariablesFromRemoteRecord(vars, second); });
}
