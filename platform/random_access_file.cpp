#include "platform/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool RandomAccessFile::Open(const std::string& path, Mode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kUpdate: flags |= O_RDWR; break;
    case kCreate: flags |= O_RDWR | O_CREAT; break;
    case kTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void RandomAccessFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

long RandomAccessFile::ReadSome(std::int64_t offset, void* buffer, std::size_t n) const {
  if (fd_ < 0 || offset < 0) return -1;
  std::size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

bool RandomAccessFile::ReadAt(std::int64_t offset, void* buffer, std::size_t n) const {
  return ReadSome(offset, buffer, n) == static_cast<long>(n);
}

bool RandomAccessFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
  if (fd_ < 0 || offset < 0) return false;
  std::size_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::int64_t RandomAccessFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool RandomAccessFile::Sync() { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
