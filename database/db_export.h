// DBEXPORT: every live record of a database written as one delimited line.
#pragma once

#include <string_view>

#include "database/db_context.h"

struct Data;

// The number of lines written in *count; false with the message in errors. The file is replaced
// only once it is complete.
bool do_export_db(const DbContext& cx, std::string_view dbname, std::string_view textname, std::string_view dlmin,
                  long* count);

Data* DBExport(const DbContext& cx, const Data* dbname, const Data* outfile, const Data* delim);
// The five-argument form: the first characters of the last three arguments make the
// specification when all three are non-empty, else the third is the specification.
Data* DBExportParts(const DbContext& cx, const Data* dbname, const Data* outfile, const Data* fielddelim,
                    const Data* quote, const Data* escape);
