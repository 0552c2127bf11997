// DBINDEX's core: merges up to a number of added records into the sorted index sections, the
// delete bitmap and the word sub-indexes.
#pragma once

#include <cstdint>
#include <string_view>

struct Data;
struct Database;
struct Errors;
struct Files;
struct Settings;

// 0 with ["TRUE", indexed now, still unindexed; "OK"], or non-zero with ["FALSE"; message].
int do_index_db(Database& db, const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                std::int64_t maxrec, Data* returndata);
