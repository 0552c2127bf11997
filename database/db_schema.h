// The schema file <db>.conf and DBCREATE's core, which turns it into an empty database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/db_context.h"
#include "database/db_state.h"

// A name a schema can give a field: upper case, a letter or '_' first, then letters, digits,
// '_' and '.', at most 39 characters, no reserved word, no system variable's prefix.
bool IsPossibleFieldName(std::string_view name);

// A parsed schema: the fields (RECORD first) and, per group field, its member field numbers.
struct Schema {
  std::vector<DbField> fields;
  std::vector<std::vector<int>> members;  // parallel to fields; empty for non-group fields
};

// Parses the schema text as a whole; true, or false with the first bad line's message in errors
// (dbname only names the database in messages).
bool ParseSchema(Errors& errors, std::string_view dbname, std::string_view text, Schema* schema);
// The bytes of a new, empty word sub-index for those members.
std::string EmptyWordSubIndex(const std::vector<int>& members);
// Creates or empties the database from its schema; false with the message in errors.
bool do_create_db(const DbContext& cx, std::string_view dbname);
