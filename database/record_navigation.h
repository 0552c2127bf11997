// DBGETREC: one record into the page's variables, by number or in record-number order.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/db_context.h"

struct Data;

// False with the message in errors.
bool do_getrec(const DbContext& cx, std::string_view dbname, std::string_view recordnumber, std::string_view whichflag);
// Reads the record at that byte offset and sets a variable per field (or, for a member-host
// request, DBRESULTS); 0 or -1.
int load_rec_vars(Variables& vars, Database& db, std::int64_t recoffset, std::string* recordbuff);
