// The page-language entries of the searches that load one hit, delete the hits or fill a field.
#include <array>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "database/db_state.h"
#include "database/key_values.h"
#include "database/search_run.h"

namespace {

const std::string& Text(const Data* value) { return value && value->type == DATA_TEXT ? value->first() : Data::empty_cell(); }

// The query is upper-cased in its own value, as the page sees afterwards.
std::string UpperCaseQuery(Data* searchstr) {
  if (searchstr && searchstr->type == DATA_TEXT && !searchstr->text.empty())
    for (char& c : searchstr->text[0]) c = AsciiUpper(c);
  return Text(searchstr);
}

void ResetInputs() {
  searchinputs.output_fieldlist.clear();
  searchinputs.resultfile.clear();
  searchinputs.uniquefieldname.clear();
  searchinputs.setfieldval.clear();
  searchinputs.amcopying = false;
  dbstate.global_fromnet = false;
}

// A failed count: "FALSE", "0", the message.
int CountFailure(Data* table) {
  DbSetFalse(table, errmsg);
  DataPutIndex(table, 1, 0, "0", "dbsearch");
  return -1;
}

}  // namespace

Data* DBGetSort(const Data* dbname, Data* searchstr, const Data* start, const Data* sortfield, const Data* descending,
                const Data* fromnet) {
  static const DbFrame frame{"dbgetsort", DbLockKind::kRead, "Error Allocating Memory"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  if (Text(start).empty()) return DbFalseTable("Empty Argument String");
  const std::string query = UpperCaseQuery(searchstr);
  const std::string n = Text(start), sort = Text(sortfield), down = Text(descending);
  const bool net = Text(fromnet) == "Y";
  return RunDatabaseFrame(
      dbname, frame, {query, n, sort, down, "Y"},
      [&](const std::string& path, Data* table) {
        ResetInputs();
        dbstate.global_fromnet = net;
        long rows = 0, columns = 0, total = 0, first = 0, last = 0;
        const long number = IntegerKey(n);
        Data* scratch = DataCreateText();
        int result = do_search(query, path, scratch, number, number, &rows, &columns, &total, &first, &last, kSearchMode, sort, down, 1);
        DataFree(scratch, "dbget");
        dbstate.global_fromnet = false;
        if (result < 0) {
          DbSetFalse(table, errmsg);
          return -1;
        }
        const bool found = result == 1;
        DbSetTrue(table);
        DataPutIndex(table, 1, 0, found ? std::to_string(last - first + 1) : "0", "dbget");
        DataPutIndex(table, 2, 0, found ? std::to_string(first) : "0", "dbget");
        DataPutIndex(table, 3, 0, found ? std::to_string(last) : "0", "dbget");
        DataPutIndex(table, 4, 0, std::to_string(total), "dbget");
        return 0;
      },
      SetVariablesFromRemoteRecord);
}

Data* DBSearchDelete(const Data* dbname, Data* searchstr) {
  static const DbFrame frame{"dbremove", DbLockKind::kWrite, "Error Allocating Memory"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  const std::string query = UpperCaseQuery(searchstr);
  return RunDatabaseFrame(dbname, frame, {query}, [&](const std::string& path, Data* table) {
    ResetInputs();
    long rows = 0, columns = 0, total = 0, first = 0, last = 0;
    if (do_search(query, path, table, 0, 0, &rows, &columns, &total, &first, &last, kDeleteMode, "", "", 0) < 0) return CountFailure(table);
    return 0;
  });
}

Data* DBFill(const Data* dbname, Data* searchstr, const Data* setfield, const Data* setval) {
  static const DbFrame frame{"dbfill", DbLockKind::kWrite, "Error Allocating Memory"};
  if (Text(dbname).empty()) return DbFalseTable("Missing Database Name");
  const std::string field = Text(setfield), value = Text(setval);
  if (field.empty()) return DbFalseTable("Field name is missing");
  if (field.size() >= static_cast<std::size_t>(kFieldNameSlot)) return DbFalseTable("Field name too long");
  const std::string query = UpperCaseQuery(searchstr);
  return RunDatabaseFrame(dbname, frame, {query, field, value}, [&](const std::string& path, Data* table) {
    ResetInputs();
    searchinputs.uniquefieldname = field;
    searchinputs.setfieldval = value;
    long rows = 0, columns = 0, total = 0, first = 0, last = 0;
    if (do_search(query, path, table, 0, 0, &rows, &columns, &total, &first, &last, kFillMode, "", "", 0) < 0) return CountFailure(table);
    return 0;
  });
}
