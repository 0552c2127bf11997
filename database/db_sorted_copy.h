// DBSORT's core: a sorted copy of a database.
#pragma once

#include <string_view>

#include "database/db_context.h"
#include "database/record_bits.h"

// Writes the input's records (those of `selection` when given) into the output database in
// the order of `sortfield` ("Y"/"y" descending), with its index and word sub-indexes; records
// keep their numbers. The caller holds the input's read lock and the output's write lock.
// False with the message in errors; the output gets no schema file.
bool do_copy_db(const DbContext& cx, std::string_view indbname, std::string_view outdbname, std::string_view sortfield,
                std::string_view descending, const RecordBitSet* selection);
