// The frame of the built-ins that take two databases (DBSORT, DBCOPY, DBMOVE): both names
// checked, handles and member hosts refused, a target that is the source refused, the locks.
#pragma once

#include <string>
#include <string_view>

#include "database/db_locks.h"

struct Variables;
struct Data;
struct Errors;
struct Files;
struct Settings;

struct TwoDatabases {
  std::string first, second;  // local script names
};

// Null when both names may be used (*names set), else the answer: ["FALSE"; message].
// `argument_failure`, when not empty, is the built-in's own argument check failing; it is
// answered after the handle check, as the frame orders it.
Data* CheckTwoDatabases(const Settings& settings, Files& files, const Data* first, const Data* second,
                        std::string_view keyword, TwoDatabases* names, std::string_view argument_failure = {});

// The first database's write lock, then the second's, each by LockForWriting; false with the
// message in errors and neither held.
bool LockBothForWriting(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                        const TwoDatabases& names, DbLockHandle* first_lock, DbLockHandle* second_lock);
