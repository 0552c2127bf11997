// A database as a set of files: its ten stems' extensions and, for every group field, the word
// sub-index pair; deleting, copying and renaming the whole set, and the built-ins' cores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/db_context.h"

struct DatabaseState;

// The group fields of the database, from its header read into dbstate; false with the message
// in errors (`open_failure` takes the data file's name as formed, "<db>.db").
bool GroupFieldNames(const Settings& settings, Files& files, DatabaseState& dbstate, Errors& errors,
                     std::string_view dbname, const char* open_failure, bool mark_open_failed,
                     std::vector<std::string>* groups);

// Each answers false with the message in errors. Names are the script's.
bool DeleteDBFiles(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                   const std::vector<std::string>& groups);
bool CopyDBFiles(const Settings& settings, Files& files, Errors& errors, std::string_view oldname,
                 std::string_view newname, const std::vector<std::string>& groups);
bool RenameDBFiles(const Settings& settings, Files& files, Errors& errors, std::string_view oldname,
                   std::string_view newname, const std::vector<std::string>& groups);

// The cores of DBKILL, DBCOPY and DBMOVE; false with the message in errors.
bool do_kill_db(const DbContext& cx, std::string_view dbname);
bool do_copy_db_files(const DbContext& cx, std::string_view olddbname, std::string_view newdbname);
bool do_rename_db(const DbContext& cx, std::string_view olddbname, std::string_view newdbname);

// Both names resolve to one data file (the same path, or one file under two names).
bool SameDatabase(const Settings& settings, Files& files, std::string_view a, std::string_view b);
// Whether `a` is locked before `b` where a request takes both: one order by where the names
// lead, the same in every request whatever the built-in and its direction, so that no two
// requests wait for each other.
bool LockedBefore(const Settings& settings, Files& files, std::string_view a, std::string_view b);
