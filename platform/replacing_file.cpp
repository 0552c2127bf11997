/*
 * Collects writes in a temporary file and renames it over the target on Commit; a failed write is
 * remembered in failed_, which makes Commit discard the temporary instead.
 */
#include "platform/replacing_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  fd_ = OpenTemporaryBeside(path_, 0644, &temp_);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) {
    ::unlink(temp_.c_str());
    ::close(fd_);
  }
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (fd_ < 0) return false;
  // Renamed while still open: the temporary's lock lasts until it is in place.
  bool ok = !failed_ && RenameReplace(temp_, path_);
  if (!ok) ::unlink(temp_.c_str());
  ::close(fd_);
  // Marks the file as finished: the destructor then has nothing to unlink or close, and a later
  // Write or Commit returns false.
  fd_ = -1;
  return ok;
}
