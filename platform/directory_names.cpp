/*
 * Gathers the names while the directory is open and sorts them afterwards, so the result does not
 * depend on the order the system lists them in.
 */
#include "platform/directory_names.h"

#include <dirent.h>

#include <algorithm>

std::optional<std::vector<std::string>> DirectoryNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}
