/*
 * Opens streams closed on exec and closes what an owner holds.
 */
#include "platform/owned_file.h"

#include <unistd.h>

OwnedFile OpenFile(const std::string& path, const char* mode) {
  return OwnedFile(std::fopen(path.c_str(), (std::string(mode) + "e").c_str()));
}

int CloseFile(OwnedFile& file) {
  std::FILE* open = file.release();
  return open ? std::fclose(open) : 0;
}

void OwnedFd::reset(int fd) {
  // Resetting to the descriptor already held must leave it open.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}
