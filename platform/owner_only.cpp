/*
 * Creates files and folders with owner-only modes.
 */
#include "platform/owner_only.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OwnedFile CreateOwnerOnly(const std::string& path, const char* mode) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyFile);
  if (fd < 0) return nullptr;
  OwnedFile file(::fdopen(fd, mode));
  // Without a stream nothing owns the descriptor yet, so it is closed by hand.
  if (!file) ::close(fd);
  return file;
}

void MakeOwnerOnlyFolder(const std::string& path) { ::mkdir(path.c_str(), kOwnerOnlyFolder); }
