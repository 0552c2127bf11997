// Directories in both trees: SYSMD, SYSRD and the tree repair SYSFIXDIRS.
#pragma once

#include <string_view>

#include "files/file_context.h"

struct Data;

// Makes the directory in the public, then the private tree: the empty table when either was
// made, "ERROR" when both fail. A host:path name asks the member host ("sysmd").
Data* sys_md(const FileContext& cx, std::string_view dirname);
// Removes the (empty) directory from both trees, results as SYSMD ("sysrd").
Data* sys_rd(const FileContext& cx, std::string_view dirname);
// Makes each directory of either tree in the other, all the way down; symbolic links are not
// followed. The empty table, or "ERROR" when a directory cannot be made.
Data* f_fixdirs(const FileContext& cx, std::string_view directory);

// SYSMD on physical names: the empty table when either side was made, else "ERROR".
Data* MakeDirectoryInBothTrees(std::string_view publicdir, std::string_view privatedir);
