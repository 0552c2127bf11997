// DBPURGE's core: removes the records marked deleted.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/db_context.h"

// True with the number of records removed, or false with the message in errors. Record numbers
// and the next record number stay; a database with a group field is left wholly unindexed.
bool do_purge_db(const DbContext& cx, std::string_view dbname, std::int32_t* removed_count);
