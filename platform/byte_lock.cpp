#include "platform/byte_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/file_identity.h"

namespace {

// The range of the original's locks: from 2^32, 2^32 + 1 bytes long.
constexpr off_t kLockStart = static_cast<off_t>(1) << 32;
constexpr off_t kLockLength = (static_cast<off_t>(1) << 32) + 1;

struct flock Range(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockStart;
  fl.l_len = kLockLength;
  fl.l_pid = 0;
  return fl;
}

}  // namespace

ByteRangeLock::~ByteRangeLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool ByteRangeLock::Open(const std::string& path) { return OpenWith(path, O_CREAT); }

bool ByteRangeLock::OpenExisting(const std::string& path) { return OpenWith(path, 0); }

bool ByteRangeLock::OpenWith(const std::string& path, int flags) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  held_ = false;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0644);
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) != 0) Close();
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return fd_ >= 0;
}

bool ByteRangeLock::TryLock() { return TryLockType(F_WRLCK); }

bool ByteRangeLock::TryLockShared() { return TryLockType(F_RDLCK); }

bool ByteRangeLock::TryLockOpenFile() { return LockOpenFile(F_WRLCK) == 1; }

bool ByteRangeLock::TryLockOpenFileShared() { return LockOpenFile(F_RDLCK) == 1; }

int ByteRangeLock::LockOpenFile(short type) {
  if (fd_ < 0) return 0;
  struct flock fl = Range(type);
  if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return 0;
  if (!NamesFile(path_, device_, inode_)) {
    Unlock();
    return -1;
  }
  held_ = true;
  return 1;
}

bool ByteRangeLock::TryLockType(short type) {
  const int got = LockOpenFile(type);
  if (got >= 0) return got == 1;
  // The file was replaced after we opened it: lock the one on disk instead.
  if (!Open(path_)) return false;
  return TryLockType(type);
}

bool ByteRangeLock::LockWithin(std::chrono::milliseconds wait) {
  auto give_up = std::chrono::steady_clock::now() + wait;
  while (!TryLock()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ByteRangeLock::Unlock() {
  if (fd_ < 0) return;
  struct flock fl = Range(F_UNLCK);
  ::fcntl(fd_, F_OFD_SETLK, &fl);
  held_ = false;
}

void ByteRangeLock::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
}

long ByteRangeLock::ReadHead(char* buffer, unsigned long n) const {
  if (fd_ < 0) return -1;
  return static_cast<long>(::pread(fd_, buffer, n, 0));
}

bool ByteRangeLock::WriteHead(const char* buffer, unsigned long n) {
  return fd_ >= 0 && ::pwrite(fd_, buffer, n, 0) == static_cast<ssize_t>(n);
}

bool ByteRangeLock::IsLockedByOther(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl = Range(F_WRLCK);
  bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}
