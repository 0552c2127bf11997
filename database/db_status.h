// DBSTATUS's core.
#pragma once

#include <string_view>

#include "database/db_context.h"

struct Data;

// The status table: counters, sizes and one row per field (see the guide); false with the
// message in errors.
bool do_status_db(const DbContext& cx, std::string_view dbname, Data* returndata);
