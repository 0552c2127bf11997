#include "files/file_exists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <algorithm>
#include <string>

#include "core/guarded_file.h"
#include "core/mystring.h"
#include "settings/config.h"

short myisfile(std::string_view filename) {
  if (filename.empty() || !PassesFileNameFilter(filename)) return 0;
  // The system opens no longer name; a shorter one is laid out on the stack, not the heap.
  if (filename.size() >= PATH_MAX) return 0;
  char name[PATH_MAX];
  std::replace_copy(filename.begin(), filename.end(), name, '\\', '/');
  name[filename.size()] = '\0';
  return OpensAsRegularFile(name) ? 1 : 0;
}

bool OpensAsRegularFile(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

int DirectoryPresent(std::string_view filename) {
  std::size_t slash = filename.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return 0;
  std::string directory(filename.substr(0, slash));
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}
