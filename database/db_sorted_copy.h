// DBSORT's core: a sorted copy of a database.
#pragma once

#include <string_view>

#include "database/record_bits.h"

struct Database;
struct Errors;
struct Files;
struct Settings;

// Writes the input's records (those of `selection` when given) into the output database in
// the order of `sortfield` ("Y"/"y" descending), with its index and word sub-indexes; records
// keep their numbers. The caller holds the input's read lock and the output's write lock.
// 0, or -1 with the message in errors; the output gets no schema file.
int do_copy_db(Database& db, const Settings& settings, Files& files, Errors& errors, std::string_view indbname,
               std::string_view outdbname, std::string_view sortfield, std::string_view descending,
               const RecordBitSet* selection);
