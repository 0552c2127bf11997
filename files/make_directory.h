// SYSMD on local names: the directory is made in both trees (physical paths; the caller
// resolves the script name into its public and private forms).
#pragma once

#include <string_view>

struct Data;

// The empty table when at least one side was made, "ERROR" when both fail (an empty name fails).
Data* sys_md(std::string_view publicdir, std::string_view privatedir);
