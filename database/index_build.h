// DBINDEX's core: merges up to a number of added records into the sorted index sections, the
// delete bitmap and the word sub-indexes.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/db_context.h"

struct Data;

// True with ["TRUE", indexed now, still unindexed; "OK"], or false with ["FALSE"; message].
bool do_index_db(const DbContext& cx, std::string_view dbname, std::int64_t maxrec, Data* returndata);
