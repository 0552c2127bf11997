// Moving and removing files: SYSMV, SYSRM, and the move by copying that serves them and the
// tree repair.
#pragma once

#include <string>
#include <string_view>

#include "files/file_context.h"

struct Data;

// Moves a file by copying it fully onto `tofilename` (replacing it only once the copy is
// complete), then deleting the source: 0, or 1 with both files as they were.
short myrename(const std::string& fromfilename, const std::string& tofilename);

// Renames, across file systems by copying; both names local, or both on one member host
// ("sysmv"). The empty table, or "ERROR".
Data* sys_mv(const FileContext& cx, std::string_view file1, std::string_view file2);
// Deletes the file (not a directory): the empty table, or "ERROR"; host:path asks ("sysrm").
Data* sys_rm(const FileContext& cx, std::string_view file);
