// The page-language entries of the searches that load one hit, delete the hits or fill a field.
#include <array>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "database/database.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/key_values.h"

namespace {

// The query is upper-cased in its own value, as the page sees afterwards.
std::string UpperCaseQuery(Data* searchstr) {
  // Only the first cell is changed. A null, non-text or empty value skips the loop, and DbText
  // alone decides what query it gives.
  if (searchstr && searchstr->type == DATA_TEXT && !searchstr->text.empty())
    for (char& c : searchstr->text[0]) c = AsciiUpper(c);
  return DbText(searchstr);
}

// These inputs live in the database object and outlast a run, so each entry clears them before
// setting its own. A copying flag left on, for one, would end the next run right after its
// selection.
void ResetInputs(Database& db) {
  db.searchinputs.output_fieldlist.clear();
  db.searchinputs.resultfile.clear();
  db.searchinputs.uniquefieldname.clear();
  db.searchinputs.setfieldval.clear();
  db.searchinputs.amcopying = false;
  db.dbstate.global_fromnet = false;
}

// The status of a windowed run: "TRUE", rows, first and last hit (0 when none) and the number of
// hits over "OK"; `ok` passed on as the core's answer.
bool WindowStatus(Data* table, bool ok, bool any, long first, long last, long total) {
  // On failure the table is left as it stands and the false goes back to the frame.
  if (!ok) return false;
  DataSetRowsAndCols(table, 5, 2);  // at once, not a column at a time
  DbSetTrue(table);
  // Hits 11 to 20 out of 57 give 10, 11, 20 and 57. With no hit in the window the first three are
  // 0, while the total still tells how many hits the query had.
  DataPutIndex(table, 1, 0, any ? std::to_string(last - first + 1) : "0");
  DataPutIndex(table, 2, 0, any ? std::to_string(first) : "0");
  DataPutIndex(table, 3, 0, any ? std::to_string(last) : "0");
  DataPutIndex(table, 4, 0, std::to_string(total));
  return true;
}

}  // namespace

// Loads one hit into the page variables and answers with a status table. A local run loads them
// inside do_search; a remote reply brings the record as its second table.
Data* DBGetSort(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* start, const Data* sortfield,
                const Data* descending, const Data* fromnet) {
  static const DbFrame frame{"dbgetsort", DbLockKind::kRead, "Error Allocating Memory"};
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (DbText(start).empty()) return DbFalseTable("Empty Argument String");
  // The query is upper-cased after the argument checks, so a refused call leaves the page's value
  // unchanged.
  const std::string query = UpperCaseQuery(searchstr);
  const std::string n = DbText(start), sort = DbText(sortfield), down = DbText(descending);
  const bool net = DbText(fromnet) == "Y";
  // The values follow this function's own parameter order after the database name, with a fixed
  // "Y" in the place of fromnet.
  return RunDatabaseFrame(
      cx, dbname, frame, {query, n, sort, down, "Y"},
      [&](const std::string& path, Data* table) {
        ResetInputs(cx.db);
        cx.db.dbstate.global_fromnet = net;
        long rows = 0, columns = 0, total = 0, first = 0, last = 0;
        // The number serves as both ends of the window: 7 asks for hits 7 to 7. When the query has
        // fewer hits, nothing is loaded and the status shows zeros beside the real total.
        const long number = IntegerKey(n);
        // do_search needs a table to write to even when it loads variables, as it sizes one for an
        // empty database. Nothing reads this one, so it is freed right after the run.
        Data* scratch = DataCreateText();
        bool loaded = false;
        const bool ok = do_search(cx, query, path, scratch, number, number, &rows, &columns, &total, &first, &last,
                                  kSearchMode, sort, down, &loaded);
        DataFree(scratch);
        // The flag covers this run alone and is cleared whether the run succeeded or not.
        cx.db.dbstate.global_fromnet = false;
        return WindowStatus(table, ok, loaded, first, last, total);
      },
      [&cx](Data* second) { SetVariablesFromRemoteRecord(cx.vars, second); });
}

// Deletes every hit of the query under a write lock. do_search writes the status table itself
// here, so WindowStatus has no part in it.
Data* DBSearchDelete(const DbContext& cx, const Data* dbname, Data* searchstr) {
  static const DbFrame frame{
      .reqtype = "dbremove", .lock = DbLockKind::kWrite, .fallback = "Error Allocating Memory", .counted = true};
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  const std::string query = UpperCaseQuery(searchstr);
  return RunDatabaseFrame(cx, dbname, frame, {query}, [&](const std::string& path, Data* table) {
    ResetInputs(cx.db);
    long rows = 0, columns = 0, total = 0, first = 0, last = 0;
    // The zeros stand for no window. Delete mode works on the whole selection and does not look at
    // the window's ends.
    return do_search(cx, query, path, table, 0, 0, &rows, &columns, &total, &first, &last, kDeleteMode, "", "",
                     nullptr);
  });
}

// Puts one value into one field of every live hit, under a write lock. Field and value travel to
// do_search through searchinputs, not as arguments.
Data* DBFill(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* setfield, const Data* setval) {
  static const DbFrame frame{
      .reqtype = "dbfill", .lock = DbLockKind::kWrite, .fallback = "Error Allocating Memory", .counted = true};
  if (DbText(dbname).empty()) return DbFalseTable("Missing Database Name");
  const std::string field = DbText(setfield), value = DbText(setval);
  if (field.empty()) return DbFalseTable("Field name is missing");
  // A name that does not fit the slot is refused here, whereas DBUnique cuts a long name and goes
  // on.
  if (field.size() >= static_cast<std::size_t>(kFieldNameSlot)) return DbFalseTable("Field name too long");
  const std::string query = UpperCaseQuery(searchstr);
  return RunDatabaseFrame(cx, dbname, frame, {query, field, value}, [&](const std::string& path, Data* table) {
    // The reset has to come first, as it would wipe the field and value set below.
    ResetInputs(cx.db);
    cx.db.searchinputs.uniquefieldname = field;
    cx.db.searchinputs.setfieldval = value;
    long rows = 0, columns = 0, total = 0, first = 0, last = 0;
    return do_search(cx, query, path, table, 0, 0, &rows, &columns, &total, &first, &last, kFillMode, "", "", nullptr);
  });
}

namespace {

// A local run's status goes into DBRESULTS; the answer is the run's value, or `failed`.
Data* AnswerWithResults(Variables& vars, Data* status, Data* value, Data* failed) {
  // The status is read before PutData receives it and is not touched afterwards. A null value
  // means that the local run never started.
  const bool ok = value && status->first() != "FALSE";
  PutData(vars, "DBRESULTS", status);
  if (ok) {
    // One of value and failed is returned and the other freed, so the caller must use neither
    // pointer again.
    DataFree(failed);
    return value;
  }
  // A run that failed midway may have left rows in value; they are dropped, not shown.
  if (value) DataFree(value);
  return failed;
}

// A member host's reply: its second table becomes DBRESULTS, its first is the answer.
struct RemoteReply {
  bool seen = false;
  // The returned callback holds a pointer to this object, so the reply must outlive the
  // RunDatabaseFrame call it is passed to.
  DbRemote Keep(Variables& vars) {
    return [this, &vars](Data* second) {
      seen = true;
      PutData(vars, "DBRESULTS", second ? DataCopy(second) : DataCreateText());
    };
  }
};

}  // namespace

// Returns the hits themselves and leaves the status table in DBRESULTS. A failure returns an error
// value, with its message in DBRESULTS.
Data* DBSearch(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* start, const Data* end,
               const Data* sortfield, const Data* descending, const Data* filename, const Data* fieldlist) {
  static const DbFrame frame{"dbsearch", DbLockKind::kRead, "Error Allocating Memory"};
  auto fail = [&cx](std::string_view message) {
    PutData(cx.vars, "DBRESULTS", DbFalseTable(message));
    return DataCreateError();
  };
  if (DbText(dbname).empty()) return fail("Missing Database Name");
  if (DbText(start).empty() || DbText(end).empty()) return fail("Empty Argument String");
  const std::string query = UpperCaseQuery(searchstr);
  const std::string first = DbText(start), last = DbText(end), sort = DbText(sortfield), down = DbText(descending),
                    file = DbText(filename), fields = DbText(fieldlist);
  // Filled inside the local callback and read after the frame returns; it stays null when that
  // callback is not run.
  Data* value = nullptr;
  RemoteReply reply;
  Data* status = RunDatabaseFrame(
      cx, dbname, frame,
      [&](std::array<std::string, 6>& p) {
        // The six values sent to a member host have no place for a file name, so such a search is
        // refused before anything is sent.
        if (!file.empty()) {
          SetErrmsg(cx.errors, "Output File Not Allowed in Network Search");
          return false;
        }
        p = {query, first, last, sort, down, fields};
        return true;
      },
      [&](const std::string& path, Data* table) {
        ResetInputs(cx.db);
        cx.db.searchinputs.resultfile = file;
        cx.db.searchinputs.output_fieldlist = fields;
        long rows = 0, columns = 0, total = 0, from = 0, to = 0;
        value = DataCreateText();
        const bool ok = do_search(cx, query, path, value, IntegerKey(first), IntegerKey(last), &rows, &columns, &total,
                                  &from, &to, kSearchMode, sort, down, nullptr);
        // do_search leaves the first hit at -1 when the window holds none, so a positive number is
        // the test for rows.
        return WindowStatus(table, ok, from > 0, from, to, total);
      },
      reply.Keep(cx.vars));
  // For a remote answer, status is already the hits table, and Keep has stored DBRESULTS.
  if (reply.seen) return status;
  return AnswerWithResults(cx.vars, status, value, DataCreateError());
}

Data* DBFindFile(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* start, const Data* end,
                 const Data* sortfield, const Data* descending, const Data* fieldlist, const Data* filename) {
  // The last two arguments change places: this entry takes the field list before the file name,
  // DBSearch the other way round.
  return DBSearch(cx, dbname, searchstr, start, end, sortfield, descending, filename, fieldlist);
}

// Returns the distinct values of a field and leaves the status in DBRESULTS. Unlike DBSearch, it
// answers a failure with empty text instead of an error value.
Data* DBUnique(const DbContext& cx, const Data* dbname, Data* searchstr, Data* fieldname) {
  static const DbFrame frame{"dbunique", DbLockKind::kRead, "Error Allocating Memory"};
  auto fail = [&cx](std::string_view message) {
    PutData(cx.vars, "DBRESULTS", DbFalseTable(message));
    return DataCreateText();
  };
  if (DbText(dbname).empty()) return fail("Missing Database Name");
  // This check must stay ahead of the cut below, which writes to the first cell directly and needs
  // one to exist.
  if (DbText(fieldname).empty()) return fail("No Fieldname Specified");
  // A longer name is cut in its own value, as the page sees afterwards.
  if (fieldname->first().size() > static_cast<std::size_t>(kMaxFieldName)) fieldname->text[0].resize(kMaxFieldName);
  // Read after the cut, so that the local run and a member host both get the shortened name.
  const std::string field = DbText(fieldname);
  const std::string query = UpperCaseQuery(searchstr);
  Data* value = nullptr;
  RemoteReply reply;
  Data* status = RunDatabaseFrame(
      cx, dbname, frame, {query, field},
      [&](const std::string& path, Data* table) {
        ResetInputs(cx.db);
        cx.db.searchinputs.uniquefieldname = field;
        long rows = 0, columns = 0, total = 0, from = 0, to = 0;
        value = DataCreateText();
        return DbAnswer(
            do_search(cx, query, path, value, 0, 0, &rows, &columns, &total, &from, &to, kUniqueMode, "", "", nullptr),
            table);
      },
      reply.Keep(cx.vars));
  if (reply.seen) return status;
  return AnswerWithResults(cx.vars, status, value, DataCreateText());
}
