// What DBIMPORT and DBEXPORT check before their frame: the database name behind its handles,
// and that the delimited file lies on the same host as the database.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "database/db_context.h"
#include "database/db_frame.h"

struct Data;

struct DbFileCall {
  std::string dbname;       // handles resolved
  std::string file;         // the file's name where the database is: local, or the path on its host
  Data* failure = nullptr;  // the results table when the call stops here
};

// `what` is "Import" or "Export": it names the file in the messages. `file_missing` is the
// message for an empty file name, checked with the other arguments (`args_ok` false gives
// "Empty Argument String").
DbFileCall CheckDbFileCall(const DbContext& cx, const Data* dbname, std::string_view file, bool args_ok,
                           std::string_view what, std::string_view file_missing);

// The database frame for the checked call; a failure table gets "0" at (1,0).
Data* RunFileFrame(const DbContext& cx, const DbFileCall& call, const DbFrame& frame,
                   const std::array<std::string, 6>& fields, const DbCore& core);
