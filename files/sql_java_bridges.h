// NETSQL and JAVA: an SQL statement or a Java class handed to an outside program named by a
// handle of /system/conf/db.conf or java.conf. The command line is built and given to the
// engine's command path, which runs nothing in this build and answers "DISABLED".
#pragma once

#include "files/file_context.h"

struct Data;

// NETSQL(handle, sql): the command path's answer read as CSV (a one-cell "DISABLED"); "ERROR"
// for a handle that db.conf or java.conf does not hold.
Data* NetSql(const FileContext& cx, const Data* handle, const Data* sql);
// JAVA(handle, class, args): the command path's answer; "ERROR" for an unknown handle.
Data* java_call(const FileContext& cx, const Data* handle, const Data* classname, const Data* args);
