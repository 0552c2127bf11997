/*
 * Puts a directory in front of a relative file name, and finds the directory above a given one.
 */
#include "settings/current_directory.h"

void AddCurrentDirectory(const Settings& settings, std::string& filename) {
  const std::string& currentdirectory = settings.currentdirectory;
  // A colon before the first blank or \x04 leaves the name unchanged: "c:x" stays, "a b:c" gets
  // the directory.
  for (char c : filename) {
    if (c == ' ' || c == '\x04') break;
    if (c == ':') return;
  }
  if (!filename.empty() && filename[0] == '/') return;
  if (UseRootRelativePaths(settings.config)) {
    filename.insert(0, "/");
  } else if (!currentdirectory.empty() && currentdirectory.back() == '/') {
    filename.insert(0, currentdirectory);
  } else {
    filename.insert(0, currentdirectory + "/");
  }
}

std::string ParentDirectory(const std::string& dir) {
  if (dir.empty() || dir == "/") return {};
  // Starting two from the end passes over a closing slash: "/a/b/" gives "/a/".
  std::size_t slash = dir.rfind('/', dir.size() - 2);
  return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}
