// SYSCP and FILECOPY: a file copied whole between local names, or a block of it to or from a
// member host. TAGRESULTS tells how it went.
#pragma once

#include <string>
#include <string_view>

#include "files/file_context.h"

struct Data;

// `foffset` is the 1-based position in file1 and `inflength` the block's byte count (0: to the
// end); both apply only when a member host is involved. The empty table on success, with
// TAGRESULTS "TRUE", "OK", COMPLETE or INCOMPLETE and the byte counts; "ERROR" on failure, with
// TAGRESULTS "FALSE" and the message. A failed copy leaves the destination and the source as
// they were.
Data* sys_cp(const FileContext& cx, std::string_view file1, std::string_view file2, std::string_view foffset,
             std::string_view inflength);

// The name under which a file sent in blocks grows until its last block arrives.
std::string ConstructTempFilename(const std::string& oldname);
