/*
 * Looks up a handle in a configuration table, builds a command line from the row's cells and hands
 * it to Run, whose answer goes back to the page. NetSql chains two lookups: the third cell of the
 * db.conf row is itself the handle searched in java.conf. java_call needs the java.conf row alone
 * and returns the answer unparsed, where NetSql reads it into a table. A handle missing at either
 * lookup ends the call before a command is built.
 */
#include "files/sql_java_bridges.h"

#include <optional>
#include <string>
#include <vector>

#include "core/data.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/system_values.h"
#include "library/comparators.h"
#include "library/csv.h"
#include "library/delimited_files.h"
#include "library/table_search.h"

namespace {

// The row of a configuration table whose first cell is `handle` (any case). The tables are read
// at each call: db.conf holds logins, which must not outlive the call in session variables.
std::optional<std::vector<std::string>> HandleRow(const FileContext& cx, const char* file, const std::string& handle,
                                                  bool engine_file) {
  // The optional keeps the guard alive to the end of the function, so for an engine file it spans
  // both the resolving of the name and the read.
  std::optional<SkipSandbox> skip;
  if (engine_file) skip.emplace(cx.files);
  Data* name = DataCreateString(constructfilename(cx.settings, cx.files, file, kKudRead));
  Data* table = GetFile(cx.vars, cx.errors, name, ",");
  DataFree(name);
  Data* rows = DataSearchByColumn(table, 1, handle, StringEqualTo);
  DataFree(table);
  std::optional<std::vector<std::string>> row;
  // No row matched: the empty value.
  if (!DataIsEmpty(rows) && rows->cell(0, 0) != "ERROR") {
    row.emplace();
    // The cells are copied out before rows is freed; of several matches only the first row counts.
    for (int c = 0; c < rows->cols; ++c) row->push_back(rows->cell(c, 0));
  }
  DataFree(rows);
  return row;
}

// A short row reads as empty cells instead of past its end.
std::string Cell(const std::vector<std::string>& row, std::size_t col) { return col < row.size() ? row[col] : ""; }

// The Java program and the class path of a java.conf row, placed in the trees as pages are.
std::string JavaCommandHead(const Settings& settings, Files& files, const std::vector<std::string>& java) {
  std::string program = constructfilename(settings, files, Cell(java, 1), 0);
  // The extension makes the name resolve like a page's and is cut again at the last dot: lib/run
  // goes in as lib/run.html and loses .html afterwards.
  std::string classpath = constructfilename(settings, files, Cell(java, 2) + ".html", 0);
  std::size_t dot = classpath.rfind('.');
  if (dot != std::string::npos) classpath.resize(dot);
  return program + " -cp " + classpath;
}

Data* Run(const std::string& command) {
  Data* line = DataCreateString(command);
  Data* answer = system_call(line, 0);
  DataFree(line);
  return answer;
}

}  // namespace

Data* NetSql(const FileContext& cx, const Data* handle, const Data* sql) {
  std::optional<std::vector<std::string>> db = HandleRow(cx, "/system/conf/db.conf", handle->first(), false);
  if (!db) return DataCreateError();
  std::optional<std::vector<std::string>> java = HandleRow(cx, "/system/conf/java.conf", Cell(*db, 2), true);
  if (!java) return DataCreateError();
  std::string command = JavaCommandHead(cx.settings, cx.files, *java) + " RunSql " + Cell(*db, 3) + " " + Cell(*db, 4);
  // An empty cell becomes "~" so that later arguments keep their places: the cells "", "x", "" add
  // " ~ x ~".
  for (std::size_t col = 5; col <= 7; ++col) {
    std::string part = Cell(*db, col);
    command += " " + (part.empty() ? std::string("~") : part);
  }
  command += " " + sql->first();
  Data* answer = Run(command);
  Data* table = CSVToTable1(answer);
  DataFree(answer);
  return table;
}

Data* java_call(const FileContext& cx, const Data* handle, const Data* classname, const Data* args) {
  std::optional<std::vector<std::string>> java = HandleRow(cx, "/system/conf/java.conf", handle->first(), true);
  if (!java) return DataCreateError();
  return Run(JavaCommandHead(cx.settings, cx.files, *java) + " " + classname->first() + " " + args->first());
}
