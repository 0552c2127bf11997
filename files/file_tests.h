// ISFILE, ISDIR, ISPRIVATE and ISPUBLIC on script names; host:path names ask the member host.
#pragma once

#include <string>
#include <string_view>

#include "files/file_context.h"

struct Data;

// "TRUE" when the name is no directory and opens for reading as a file; "FALSE" for the
// empty name.
Data* f_isfile(const FileContext& cx, std::string_view filename);
// "TRUE" when a directory of that name is in either tree (the empty name is the current
// directory).
Data* f_isdir(const FileContext& cx, std::string_view fname);
// "TRUE" when the name belongs to the private tree; "FALSE" for the empty name.
Data* f_isprivate(const FileContext& cx, std::string_view filename);
// The opposite of ISPRIVATE; "FALSE" for the empty name.
Data* f_ispublic(const FileContext& cx, std::string_view filename);

// Either physical name is a directory; false for an empty public name (a name outside the trees).
bool DirectoryInEitherTree(const std::string& privatedir, const std::string& publicdir);
