// DBSORT: the hits of a query, or every record, written as a new database in sort order.
#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_builtins.h"
#include "database/db_exchange.h"
#include "database/db_frame.h"
#include "database/db_sorted_copy.h"
#include "database/two_database_frame.h"
#include "files/sandbox.h"

namespace {

// The selection of a non-empty query, left in db.searchinputs.copybitbuff; false with the message
// in errors.
bool SelectForCopy(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors,
                   const std::string& query, const std::string& indb, const std::string& sort,
                   const std::string& down) {
  db.searchinputs.output_fieldlist.clear();
  db.searchinputs.resultfile.clear();
  db.searchinputs.amcopying = true;
  db.dbstate.global_fromnet = false;
  long rows = 0, columns = 0, total = 0, first = 0, last = 0;
  Data* scratch = DataCreateText();
  const int result = do_search(vars, db, settings, files, errors, query, indb, scratch, 0, 0, &rows, &columns, &total,
                               &first, &last, kSearchMode, sort, down, 0);
  DataFree(scratch);
  db.searchinputs.amcopying = false;
  return result >= 0;
}

}  // namespace

Data* DBCopy(Variables& vars, Database& db, const Settings& settings, Files& files, Errors& errors,
             const Data* indbname, const Data* outdbname, Data* searchstr, const Data* sortfield,
             const Data* descending) {
  const std::string sort = DbText(sortfield), down = DbText(descending);
  const bool arguments_ok = !sort.empty() && !down.empty();
  TwoDatabases names;
  if (Data* refusal = CheckTwoDatabases(settings, files, indbname, outdbname, "DBSORT", &names,
                                        arguments_ok ? "" : "Empty Argument String"))
    return refusal;
  // The query is upper-cased in its own value, as the page sees afterwards.
  if (searchstr && searchstr->type == DATA_TEXT && !searchstr->text.empty())
    for (char& c : searchstr->text[0]) c = AsciiUpper(c);
  const std::string query = DbText(searchstr);
  if (LockForReading(settings, files, db.locktable, errors, names.first) != 0) return DbFalseTable(errors.errmsg);
  db.dbstate.global_dbopenfailed = false;
  bool ok = true;
  const bool selected = !query.empty();
  if (selected) ok = SelectForCopy(vars, db, settings, files, errors, query, names.first, sort, down);
  DbLockHandle out_lock = 0;
  bool out_locked = false;
  if (ok) {
    out_locked = LockForWriting(settings, files, db.locktable, errors, names.second, &out_lock) == 0;
    ok = out_locked;
  }
  if (ok)
    ok = do_copy_db(db, settings, files, errors, names.first, names.second, sort, down,
                    selected ? &db.searchinputs.copybitbuff : nullptr) == 0;
  const std::string message = errors.errmsg;
  db.searchinputs.copybitbuff.Resize(0);
  if (out_locked) db_write_unlock(settings, files, db.locktable, errors, &out_lock, names.second);
  db_read_unlock(settings, files, db.locktable, errors, names.first);
  if (!ok && db.dbstate.global_dbopenfailed) {
    db_delete_lock(settings, files, db.locktable, names.first);
    if (out_locked) db_delete_lock(settings, files, db.locktable, names.second);
  }
  db.dbstate.global_dbopenfailed = false;
  if (!ok) return DbFalseTable(message);
  Data* table = DataCreateText();
  DbSetTrue(table);
  return table;
}
