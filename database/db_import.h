// DBIMPORT: the lines of a delimited text file appended to a database as added records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/db_context.h"

struct Data;

// A field specification of DBIMPORT and DBTRANSFER: one name per column (or input field),
// upper-cased, separated by a comma and/or white space; an empty name between two commas keeps
// its place and maps nothing.
std::vector<std::string> SplitFieldSpec(std::string_view fieldspec);

struct ImportCounts {
  long written = 0;   // records added
  long too_long = 0;  // values cut to their field's width
};

// True with the counts; false with the message in errors. Nothing is written unless every line
// passes.
bool do_import_db(const DbContext& cx, std::string_view infile, std::string_view dbname, std::string_view dlmin,
                  std::string_view fieldspec, std::string_view truncate, ImportCounts* counts);

Data* DBImport(const DbContext& cx, const Data* dbname, const Data* infile, const Data* delim, const Data* fieldspec,
               const Data* truncate);
