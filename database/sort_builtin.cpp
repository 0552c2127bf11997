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
bool SelectForCopy(const DbContext& cx, const std::string& query, const std::string& indb, const std::string& sort,
                   const std::string& down) {
  cx.db.searchinputs.output_fieldlist.clear();
  cx.db.searchinputs.resultfile.clear();
  cx.db.searchinputs.amcopying = true;
  cx.db.dbstate.global_fromnet = false;
  long rows = 0, columns = 0, total = 0, first = 0, last = 0;
  Data* scratch = DataCreateText();
  const bool ok = do_search(cx, query, indb, scratch, 0, 0, &rows, &columns, &total, &first, &last, kSearchMode, sort,
                            down, nullptr);
  DataFree(scratch);
  cx.db.searchinputs.amcopying = false;
  return ok;
}

}  // namespace

Data* DBCopy(const DbContext& cx, const Data* indbname, const Data* outdbname, Data* searchstr, const Data* sortfield,
             const Data* descending) {
  const std::string sort = DbText(sortfield), down = DbText(descending);
  const bool arguments_ok = !sort.empty() && !down.empty();
  TwoDatabases names;
  if (Data* refusal =
          CheckTwoDatabases(cx, indbname, outdbname, "DBSORT", &names, arguments_ok ? "" : "Empty Argument String"))
    return refusal;
  // The query is upper-cased in its own value, as the page sees afterwards.
  if (searchstr && searchstr->type == DATA_TEXT && !searchstr->text.empty())
    for (char& c : searchstr->text[0]) c = AsciiUpper(c);
  const std::string query = DbText(searchstr);
  // Both locks before the query, in the one order of every request that takes two databases.
  DbLockHandle unused = 0, out_lock = 0;
  if (!LockBoth(cx.settings, cx.files, cx.db.locktable, cx.errors, names, true, &unused, &out_lock))
    return DbFalseTable(cx.errors.errmsg);
  cx.db.dbstate.global_dbopenfailed = false;
  bool ok = true;
  const bool selected = !query.empty();
  if (selected) ok = SelectForCopy(cx, query, names.first, sort, down);
  if (ok)
    ok = do_copy_db(cx, names.first, names.second, sort, down, selected ? &cx.db.searchinputs.copybitbuff : nullptr);
  const std::string message = cx.errors.errmsg;
  cx.db.searchinputs.copybitbuff.Resize(0);
  db_write_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, &out_lock, names.second);
  db_read_unlock(cx.settings, cx.files, cx.db.locktable, cx.errors, names.first);
  if (!ok && cx.db.dbstate.global_dbopenfailed) {
    db_delete_lock(cx.settings, cx.files, cx.db.locktable, names.first);
    db_delete_lock(cx.settings, cx.files, cx.db.locktable, names.second);
  }
  cx.db.dbstate.global_dbopenfailed = false;
  if (!ok) return DbFalseTable(message);
  Data* table = DataCreateText();
  DbSetTrue(table);
  return table;
}
