// DBSTATUS's core.
#pragma once

#include <string_view>

struct Data;
struct Database;
struct Errors;
struct Files;
struct Settings;

// The status table: counters, sizes and one row per field (see the guide); 0, or -1 with
// ["FALSE"; message].
int do_status_db(Database& db, const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                 Data* returndata);
