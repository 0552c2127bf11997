// Database handles: "$name" stands for a database named in /system/conf/handle.conf, whose
// table the session keeps in KARVIS.HANDLES.
#pragma once

#include <string>
#include <string_view>

#include "database/db_context.h"

// The database a handle stands for (type A, an alias); false with the message in errors.
bool ResolveDatabaseHandle(const DbContext& cx, std::string_view handle, std::string* target);
