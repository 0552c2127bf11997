// DBTRANSFER: the live records of one database appended to another, field by field.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/db_context.h"

struct Data;

// True with the number of records appended; false with the message in errors.
bool do_transfer_db(const DbContext& cx, std::string_view indbname, std::string_view outdbname,
                    std::string_view fieldspec, std::string_view truncate, std::int64_t* appended_count);

Data* DBTransfer(const DbContext& cx, const Data* indbname, const Data* outdbname, const Data* fieldspec,
                 const Data* truncate);
