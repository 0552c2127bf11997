// The frame of the built-ins that take two databases (DBSORT, DBCOPY, DBMOVE, DBTRANSFER): both
// names checked, handles and member hosts refused, a target that is the source refused, the locks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "database/db_context.h"
#include "database/db_locks.h"

struct Data;
struct Errors;
struct Files;
struct Settings;

struct TwoDatabases {
  std::string first, second;  // local script names
};

// Null when both names may be used (*names set), else the answer: ["FALSE"; message]. The run's
// message is cleared first, as each built-in starts. `argument_failure`, when not empty, is the
// built-in's own argument check failing; it is answered after the handle check, as the frame
// orders it.
Data* CheckTwoDatabases(const DbContext& cx, const Data* first, const Data* second, std::string_view keyword,
                        TwoDatabases* names, std::string_view argument_failure = {});

// A core on two databases fills the empty table on success, or answers false with the message in
// errors.
using TwoDbCore = std::function<bool(const TwoDatabases& names, Data* table)>;
enum class LockFiles { kKeep, kDropFirst };  // kDropFirst: the first name's lock file goes (a move)

// DBCOPY, DBMOVE and DBTRANSFER: the names checked, both write locks around the core, and the
// answer: the core's table, or ["FALSE"; message]. A data file that failed to open leaves no lock
// file of either name.
Data* RunOnBothForWriting(const DbContext& cx, const Data* first, const Data* second, std::string_view keyword,
                          std::string_view argument_failure, LockFiles lock_files, const TwoDbCore& core);

// Both databases' locks in the one order of LockedBefore: the second's write lock and the first's
// write lock, or its read lock when `read_first` (DBSORT's source; *first_lock stays 0), each by
// LockForWriting or LockForReading; false with the message in errors and neither held.
bool LockBoth(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors, const TwoDatabases& names,
              bool read_first, DbLockHandle* first_lock, DbLockHandle* second_lock);
