// DBTRANSFER: the live records of one database appended to another, field by field.
#pragma once

#include <string_view>

#include "database/db_context.h"

struct Data;

// True with "TRUE", the records appended, "OK"; false with "FALSE" and the message.
bool do_transfer_db(const DbContext& cx, std::string_view indbname, std::string_view outdbname,
                    std::string_view fieldspec, std::string_view truncate, Data* returndata);

Data* DBTransfer(const DbContext& cx, const Data* indbname, const Data* outdbname, const Data* fieldspec,
                 const Data* truncate);
