/*
 * Takes record locks on a fixed range far above a lock file's first bytes, and ties each hold of
 * that range to the file's name. OpenWith notes the device and inode of what it opened;
 * LockOpenFile and LockUntil compare them with what the path names once the kernel grants the
 * range, because a lock on a replaced file excludes nobody who opens the new one. LockType and
 * LockUntil then reopen and try again, while the direct callers of LockOpenFile give up. The
 * pending byte is locked separately and never changes held_.
 */
#include "platform/byte_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/lock_wait.h"

namespace {

// The range every process locks in these files: from 2^32, 2^32 + 1 bytes long.
constexpr off_t kLockStart = static_cast<off_t>(1) << 32;
constexpr off_t kLockLength = (static_cast<off_t>(1) << 32) + 1;

constexpr off_t kPendingByte = kLockStart - 1;

struct flock Range(short type, off_t start = kLockStart, off_t length = kLockLength) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  // The open file description commands require a zero process number and fail with EINVAL
  // otherwise.
  fl.l_pid = 0;
  return fl;
}

}  // namespace

ByteRangeLock::~ByteRangeLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool ByteRangeLock::Open(const std::string& path, unsigned mode) { return OpenWith(path, O_CREAT, mode); }

bool ByteRangeLock::OpenExisting(const std::string& path) { return OpenWith(path, 0, 0); }

bool ByteRangeLock::OpenWith(const std::string& path, int flags, unsigned mode) {
  // The locks belong to the old open file description, so reopening starts with nothing held.
  if (fd_ >= 0) ::close(fd_);
  held_ = false;
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, mode);
  struct stat st {};
  // Without device and inode no later check of the name could succeed, so the descriptor is not
  // kept.
  if (fd_ >= 0 && ::fstat(fd_, &st) != 0) Close();
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return fd_ >= 0;
}

bool ByteRangeLock::TryLock() { return LockType(F_WRLCK, false); }

bool ByteRangeLock::Lock() { return LockType(F_WRLCK, true); }

bool ByteRangeLock::LockUntil(std::chrono::steady_clock::time_point deadline) {
  // The deadline is a point in time, so rounds after a replaced file do not lengthen the wait.
  while (fd_ >= 0) {
    if (WaitForRecordLock(fd_, Range(F_WRLCK), deadline) != LockWaitResult::kHeld) return false;
    if (NamesFile(path_, device_, inode_)) {
      held_ = true;
      return true;
    }
    Unlock();
    if (!Open(path_)) return false;
  }
  return false;
}

bool ByteRangeLock::TryLockOpenFile() { return LockOpenFile(F_WRLCK, Wait::kNo) == 1; }

bool ByteRangeLock::TryLockOpenFileShared() { return LockOpenFile(F_RDLCK, Wait::kNo) == 1; }

bool ByteRangeLock::WaitLockOpenFile(bool shared) {
  return LockOpenFile(shared ? F_RDLCK : F_WRLCK, Wait::kUntilSignal) == 1;
}

bool ByteRangeLock::TryLockShared() { return LockType(F_RDLCK, false); }

bool ByteRangeLock::TryLockPending(bool shared) {
  struct flock fl = Range(shared ? F_RDLCK : F_WRLCK, kPendingByte, 1);
  return fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

bool ByteRangeLock::WaitPending(bool shared) {
  struct flock fl = Range(shared ? F_RDLCK : F_WRLCK, kPendingByte, 1);
  return fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLKW, &fl) == 0;
}

void ByteRangeLock::UnlockPending() {
  if (fd_ < 0) return;
  struct flock fl = Range(F_UNLCK, kPendingByte, 1);
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

int ByteRangeLock::LockOpenFile(short type, Wait wait) {
  if (fd_ < 0) return 0;
  struct flock fl = Range(type);
  int got;
  // Only kForever repeats an interrupted wait; kUntilSignal returns 0 so that its caller gets
  // control back.
  while ((got = ::fcntl(fd_, wait == Wait::kNo ? F_OFD_SETLK : F_OFD_SETLKW, &fl)) != 0 && wait == Wait::kForever &&
         errno == EINTR) {}
  if (got != 0) return 0;
  if (!NamesFile(path_, device_, inode_)) {
    // The kernel did grant the range, but on a file the path no longer leads to, so it is given
    // back before the caller hears of it.
    Unlock();
    return -1;
  }
  held_ = true;
  return 1;
}

bool ByteRangeLock::LockType(short type, bool wait) {
  const int got = LockOpenFile(type, wait ? Wait::kForever : Wait::kNo);
  if (got >= 0) return got == 1;
  // The file was replaced after we opened it: lock the one on disk instead.
  if (!Open(path_)) return false;
  // Goes one level deeper for each replacement met between an open and its lock.
  return LockType(type, wait);
}

void ByteRangeLock::Unlock() {
  if (fd_ < 0) return;
  struct flock fl = Range(F_UNLCK);
  ::fcntl(fd_, F_OFD_SETLK, &fl);
  held_ = false;
}

bool ByteRangeLock::StillNamed() const { return fd_ >= 0 && NamesFile(path_, device_, inode_); }

bool ByteRangeLock::MoveName(const std::string& to) {
  if (fd_ < 0 || !RenameNoReplace(path_, to)) return false;
  // The new name is kept even when the check below fails, so later checks look at the name the
  // rename gave.
  path_ = to;
  return NamesFile(path_, device_, inode_);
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

bool ByteRangeLock::IsLockedByOther(const std::string& path) { return LockedByOther(path, F_WRLCK); }

// A shared hold conflicts only with a lock for writing.
bool ByteRangeLock::IsWriteLockedByOther(const std::string& path) { return LockedByOther(path, F_RDLCK); }

// Asks through a descriptor of its own, so a hold by this same process counts as another's. A file
// that does not open, or a query that fails, is reported as not locked.
bool ByteRangeLock::LockedByOther(const std::string& path, short type) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl = Range(type);
  // The query writes its answer into fl: F_UNLCK when a lock of this type could be taken, else the
  // type of a lock in the way.
  bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}
