// Guarded file access: the file-name filter and the counted open that most file access uses.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The file-name filter: every character an ASCII letter or digit or one of / . - _ % @ ~ : (a
// backslash counts as '/'), and the name begins with neither "./" nor "../".
bool PassesFileNameFilter(std::string_view name);
// Rewrites every '\' to '/' in place; 1 when the name then passes the filter, else 0.
int CheckOKFilename(std::string& filename);

struct GuardedFileCloser {
  void operator()(std::FILE* file) const;
};
// A file opened by myfopen; closing it (or dropping it) lowers the open-file count.
using GuardedFile = std::unique_ptr<std::FILE, GuardedFileCloser>;

// Null when the name fails the filter, the open fails, or the name is a directory (which
// opens for reading on this platform).
GuardedFile myfopen(std::string_view filename, const char* opentype);
// Closes now; the standard close's result (0 for a file that is not open).
int myfclose(GuardedFile& file);
int myfstat(int myfilenum, struct stat* statptr);
