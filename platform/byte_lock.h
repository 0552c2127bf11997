// Byte-range locks on a lock file, held through an open file description, so that a second lock
// of the same file in one process conflicts and closing another descriptor keeps the lock.
#pragma once

#include <chrono>
#include <string>

class ByteRangeLock {
 public:
  ByteRangeLock() = default;
  ~ByteRangeLock();
  ByteRangeLock(const ByteRangeLock&) = delete;
  ByteRangeLock& operator=(const ByteRangeLock&) = delete;

  // Opens or creates the lock file.
  bool Open(const std::string& path);
  // One attempt at the whole-file range the engine's locks use; true when held. After taking it,
  // checks that the locked file is still the one on disk (a stale file may have been replaced).
  bool TryLock();
  // Tries again every few milliseconds until the lock is held or `wait` has passed.
  bool LockWithin(std::chrono::milliseconds wait);
  void Unlock();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether some other holder has the range locked.
  static bool IsLockedByOther(const std::string& path);

 private:
  std::string path_;
  int fd_ = -1;
  bool held_ = false;
};
