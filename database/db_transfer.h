// DBTRANSFER: the live records of one database appended to another, field by field.
#pragma once

#include <string_view>

#include "database/db_context.h"

struct Data;

// 0 with "TRUE", the records appended, "OK"; -1 with "FALSE" and the message.
int do_transfer_db(Database& db, const Settings& settings, Files& files, Errors& errors, std::string_view indbname,
                   std::string_view outdbname, std::string_view fieldspec, std::string_view truncate, Data* returndata);

Data* DBTransfer(const DbContext& cx, const Data* indbname, const Data* outdbname, const Data* fieldspec,
                 const Data* truncate);
