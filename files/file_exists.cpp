#include "files/file_exists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/mystring.h"
#include "settings/config.h"

bool PassesFileNameFilter(std::string_view name) {
  for (char c : name) {
    if (IsAsciiAlnum(static_cast<unsigned char>(c))) continue;
    switch (c) {
      case '/':
      case '\\':
      case '.':
      case '-':
      case '_':
      case '%':
      case '@':
      case '~':
      case ':': continue;
      default: return false;
    }
  }
  auto slash = [&](std::size_t i) { return i < name.size() && (name[i] == '/' || name[i] == '\\'); };
  if (name.size() >= 2 && name[0] == '.' && slash(1)) return false;
  if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && slash(2)) return false;
  return true;
}

short myisfile(std::string_view filename) {
  if (filename.empty() || !PassesFileNameFilter(filename)) return 0;
  std::string name(filename);
  fix_slashes(name);
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? 1 : 0;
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
