// DBINDEX's core: merges up to a number of added records into the sorted index sections, the
// delete bitmap and the word sub-indexes.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/db_context.h"

// True with the records indexed now and those still unindexed, or false with the message in
// errors.
bool do_index_db(const DbContext& cx, std::string_view dbname, std::int64_t maxrec, std::int64_t* indexed,
                 std::int64_t* unindexed);
