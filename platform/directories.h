// Directory reading and the status of names as the listings and tree walks need them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// The names of a directory's entries except "." and "..", in the order the system gives them;
// false when the directory does not open.
bool ReadDirectoryNames(const std::string& path, std::vector<std::string>* names);

// A directory itself, not a symbolic link to one (tree walks never follow links).
bool IsDirectoryNotLink(const std::string& path);

struct OpenedStatus {
  bool known = false;  // false when the status could not be read after opening
  long size = 0;
  std::time_t modified = 0;
};

// Opens the name as a directory (or, with `directory` false, as a file that is no directory)
// and takes its status; false when it does not open that way.
bool OpenAndStat(const std::string& path, bool directory, OpenedStatus* status);
