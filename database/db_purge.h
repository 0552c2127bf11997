// DBPURGE's core: removes the records marked deleted.
#pragma once

#include <string_view>

struct Data;
struct Database;
struct Errors;
struct Files;
struct Settings;

// 0 with ["TRUE", records removed; "OK"], or -1 with ["FALSE", "0"; message]. Record numbers
// and the next record number stay; a database with a group field is left wholly unindexed.
int do_purge_db(Database& db, const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                Data* returndata);
