/*
 * Tests whether names exist by opening them rather than by reading permissions, so a file counts
 * only if this process can read it. myisfile asks FilePresenceOf, which filters and normalizes the
 * name before OpenedPresence looks.
 */
#include "files/file_exists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

#include <algorithm>
#include <string>

#include "core/guarded_file.h"
#include "core/mystring.h"
#include "settings/config.h"

short myisfile(std::string_view filename) { return FilePresenceOf(filename) == Presence::kFile ? 1 : 0; }

Presence FilePresenceOf(std::string_view filename) {
  if (filename.empty() || !PassesFileNameFilter(filename)) return Presence::kNone;
  // The system opens no longer name; a shorter one is laid out on the stack, not the heap.
  if (filename.size() >= PATH_MAX) return Presence::kNone;
  char name[PATH_MAX];
  // The view need not end in a zero byte, so the copy gets its own; the length test above leaves
  // room for it.
  std::replace_copy(filename.begin(), filename.end(), name, '\\', '/');
  name[filename.size()] = '\0';
  return OpenedPresence(name);
}

Presence OpenedPresence(const char* name) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return PresenceAfterFailure(errno);
  struct stat st;
  const bool looked = fstat(fd, &st) == 0;
  // Saved first, since close may change errno.
  const int error = errno;
  close(fd);
  if (!looked) return PresenceAfterFailure(error);
  return S_ISREG(st.st_mode) ? Presence::kFile : Presence::kNone;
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
