/*
 * Lists directories and takes the status of names straight from the system. ReadDirectoryNames
 * empties the caller's list first, so a failed open leaves it empty.
 */
#include "platform/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
}  // namespace

bool ReadDirectoryNames(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) return false;
  while (struct dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  return true;
}

bool IsDirectoryNotLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OpenAndStat(const std::string& path, bool directory, OpenedStatus* status) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (directory ? O_DIRECTORY : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;
  struct stat st {};
  bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  // A directory also opens read-only without O_DIRECTORY, so it can be refused only after the
  // fstat.
  if (known && !directory && S_ISDIR(st.st_mode)) return false;
  *status = OpenedStatus();
  if (known) {
    status->known = true;
    status->size = static_cast<long>(st.st_size);
    status->modified = st.st_mtime;
  }
  return true;
}
