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

// The field list of DBADD and DBEDIT, which a member host needs written out.
struct FieldList {
  std::vector<fl_struct> items;
  // Taken from the text and not from `items`: a text that yields no items still counts as given.
  bool given = false;
  FieldList(Variables& vars, const Data* fieldlist) {
    parse_fieldlist(vars, DbText(fieldlist), &items);
    given = !DbText(fieldlist).empty();
  }
  // Null tells do_add_db and do_edit_db that no list was passed, which differs from an empty one.
  // The pointer lives only as long as this object.
  const std::vector<fl_struct>* list() const { return given ? &items : nullptr; }
};

}  // namespace

Data* DBAdd(const DbContext& cx, const Data* dbname, const Data* fieldlist) {
  static const DbFrame frame{"dbadd", DbLockKind::kWrite, "Unknown Error"};
  FieldList list(cx.vars, fieldlist);
  return RunDatabaseFrame(
      cx, dbname, frame,
      [&](std::array<std::string, 6>& p) {
        // Only the packing of the parameters insists on a field list; the function working on a
        // path passes null instead.
        if (!list.given) {
          SetErrmsg(cx.errors, "Network DBADD missing required fieldlist");
          return false;
        }
        p[0] = PackFieldList(list.items);
        // The length of the packed list goes along as decimal text in the slot after it.
        p[1] = std::to_string(p[0].size());
        return true;
      },
      [&](const std::string& path, Data* table) {
        // Receives the number from do_add_db for the answer table.
        std::string number;
        if (!do_add_db(cx, path, list.list(), &number)) return false;
        DataSetRowsAndCols(table, 2, 2);  // sized once, not grown cell by cell
        DataPutIndex(table, 0, 0, "TRUE");
        DataPutIndex(table, 1, 0, number);
        DataPutIndex(table, 0, 1, "OK");
        return true;
      });
}

Data* DBEdit(const DbContext& cx, const Data* dbname, const Data* recordnumber, const Data* fieldlist) {
  static const DbFrame frame{"dbedit", DbLockKind::kWrite, "Error Allocating Memory"};
  // These checks run before the frame is entered, and the first one that fails decides the
  // message: an empty database name is reported even when the record number is empty too.
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (DbText(recordnumber).empty()) return DbFalseTable("Empty Argument String");
  FieldList list(cx.vars, fieldlist);
  // Copied once and captured by reference in both functions below, so they must have finished by
  // the time this function returns.
  const std::string number = DbText(recordnumber);
  return RunDatabaseFrame(
      cx, dbname, frame,
      [&](std::array<std::string, 6>& p) {
        if (!list.given) {
          SetErrmsg(cx.errors, "Network DBEDIT missing required fieldlist");
          return false;
        }
        // The record number comes first here, which puts the packed list and its length one slot
        // later than in DBAdd.
        p[0] = number;
        p[1] = PackFieldList(list.items);
        p[2] = std::to_string(p[1].size());
        return true;
      },
      [&](const std::string& path, Data* table) { return DbAnswer(do_edit_db(cx, path, number, list.list()), table); });
}

Data* DBDelete(const DbContext& cx, const Data* dbname, const Data* recordnumber) {
  static const DbFrame frame{"dbdelete", DbLockKind::kWrite, "Error Allocating Memory"};
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (DbText(recordnumber).empty()) return DbFalseTable("Empty Argument String");
  const std::string number = DbText(recordnumber);
  // A record number is the whole request, so it is passed as a ready list with no packing function
  // that could refuse it.
  return RunDatabaseFrame(cx, dbname, frame, {number}, [&](const std::string& path, Data* table) {
    return DbAnswer(do_delete_db(cx, path, number), table);
  });
}

Data* DBPoke(const DbContext& cx, const Data* dbname, const Data* recordnumber, const Data* changefield,
             const Data* changeval, const Data* compareval, const Data* docompare) {
  static const DbFrame frame{"dbpoke", DbLockKind::kWrite, "Unknown Error"};
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  // The field name is checked before the record number, so with both empty the message is about
  // the field.
  if (DbText(changefield).empty()) return DbFalseTable("Missing Poke Field Name");
  if (DbText(recordnumber).empty()) return DbFalseTable("Empty Argument String");
  // The new value, the compare value and the flag are not checked for being empty; they go on to
  // do_poke_db as they are.
  const std::string number = DbText(recordnumber), field = DbText(changefield), value = DbText(changeval),
                    compare = DbText(compareval), flag = DbText(docompare);
  return RunDatabaseFrame(cx, dbname, frame, {number, field, value, compare, flag},
                          [&](const std::string& path, Data* table) {
                            return DbAnswer(do_poke_db(cx, path, number, field, value, compare, flag), table);
                          });
}

Data* DBGetRec(const DbContext& cx, const Data* dbname, const Data* recordnumber, const Data* whichflag,
               const Data* fromnet) {
  static const DbFrame frame{"dbgetrec", DbLockKind::kRead, "Error Allocating Memory"};
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  // The flag is required but the record number is not: an empty number is handed on to do_getrec.
  if (DbText(whichflag).empty()) return DbFalseTable("Empty Argument String");
  const std::string number = DbText(recordnumber), flag = DbText(whichflag);
  // Only exactly "Y" counts; "y" or an empty text gives false.
  const bool net = DbText(fromnet) == "Y";
  // The parameters follow the order of this function's own arguments, so the fixed "Y" stands in
  // the place of `fromnet`. The last function passes a second table on to
  // SetVariablesFromRemoteRecord, a step the write entries above do not have.
  return RunDatabaseFrame(
      cx, dbname, frame, {number, flag, "Y"},
      [&](const std::string& path, Data* table) {
        // The flag lives in the shared database state, so it is set just around do_getrec.
        cx.db.dbstate.global_fromnet = net;
        const bool ok = do_getrec(cx, path, number, flag);
        // Cleared whether or not the read succeeded, which is why the result is held in `ok`
        // first; otherwise a later call on this database would still see the flag.
        cx.db.dbstate.global_fromnet = false;
        return DbAnswer(ok, table);
      },
      [&cx](Data* second) { SetVariablesFromRemoteRecord(cx.vars, second); });
}
