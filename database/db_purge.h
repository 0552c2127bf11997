// DBPURGE's core: removes the records marked deleted.
#pragma once

#include <string_view>

#include "database/db_context.h"

struct Data;

// True with ["TRUE", records removed; "OK"], or false with ["FALSE", "0"; message]. Record
// numbers and the next record number stay; a database with a group field is left wholly
// unindexed.
bool do_purge_db(const DbContext& cx, std::string_view dbname, Data* returndata);
