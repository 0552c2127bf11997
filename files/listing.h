// Listings of the file space: SYSLS, FILELIST and FILEINFO.
#pragma once

#include <string_view>

#include "files/file_context.h"

struct Data;

// Rows of name, size, date "mm/dd/yy hh:mm:ss", DIR or FILE over both trees: the directories,
// then the files. A directory in both trees is listed once, a file in both twice. The empty
// name lists the current directory; a host:path name asks that member host. The session cache
// is never listed, and the listing of / hides the CGI directory.
Data* sys_ls(const FileContext& cx, std::string_view dirname);
// As SYSLS with a fifth cell PRIVATE, PUBLIC or MIRROR (a directory in both trees); local only.
Data* do_filelist(const FileContext& cx, std::string_view dirname);
// The one row of a file or directory with the fifth cell; the name cell is the argument.
Data* do_fileinfo(const FileContext& cx, std::string_view dirname);
