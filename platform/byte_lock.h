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

  // Opens or creates the lock file, with `mode` (less the umask) when it is new.
  bool Open(const std::string& path, unsigned mode = 0644);
  // Opens the file only when it exists: a lock file whose name alone is the state it stands for
  // must not come into being by being looked at.
  bool OpenExisting(const std::string& path);
  // One attempt at the whole-file range the engine's locks use; true when held. After taking it,
  // checks that the locked file is still the one on disk (a stale file may have been replaced).
  bool TryLock();
  // Waits for as long as another holder keeps the range; true when held, false only when the
  // file cannot be opened or locked at all. For locks whose every holder finishes a short piece
  // of work and holds nothing while it waits: the lock ends with its holder's process. A hold of
  // the same file by this process through another lock (or a forked parent's) is waited for too,
  // for ever.
  bool Lock();
  // Waits in the kernel's queue for the range until `deadline`; true when held, false when the
  // deadline came first or the file cannot be locked. A replaced file is reopened as TryLock does.
  bool LockUntil(std::chrono::steady_clock::time_point deadline);
  // One attempt that does not reopen: false, and nothing held, also when the name no longer leads
  // to the file open (it was removed, renamed away or replaced).
  bool TryLockOpenFile();
  // The same, for a shared hold of the range (one that many processes may have at once).
  bool TryLockOpenFileShared();
  // Waits for the range, shared or not, until it is held or a signal breaks the wait (WakeAt);
  // true when held and the name still leads to the file open.
  bool WaitLockOpenFile(bool shared);
  // One attempt at a shared hold, reopening a replaced file as TryLock does.
  bool TryLockShared();
  // The pending byte, just below the range: a writer waiting for the range holds it, and a
  // reader takes its shared hold of the range only while it can share this byte, so that
  // readers coming one after another never keep a waiting writer out.
  bool TryLockPending(bool shared);
  // Waits for the pending byte as WaitLockOpenFile waits for the range.
  bool WaitPending(bool shared);
  void UnlockPending();
  // Unlocks the range (the pending byte stays as it is).
  void Unlock();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether this lock holds the range (shared or not), for the checks of callers that must.
  bool IsHeld() const { return held_; }
  // Whether the name still leads to the file open.
  bool StillNamed() const;
  // Renames the file to `to` unless that name exists, the lock going with it: true when `to`
  // leads to the file open. A lock whose name is its state changes names only while held.
  bool MoveName(const std::string& to);
  const std::string& path() const { return path_; }
  // The first bytes of the file, outside the locked range: up to n bytes read, -1 on an error.
  long ReadHead(char* buffer, unsigned long n) const;
  bool WriteHead(const char* buffer, unsigned long n);
  // Whether some other holder has the range locked (shared or not).
  static bool IsLockedByOther(const std::string& path);
  // Whether some other holder has the range locked for writing.
  static bool IsWriteLockedByOther(const std::string& path);

 private:
  // How a lock call waits: not at all, for as long as it takes, or until a signal comes.
  enum class Wait { kNo, kForever, kUntilSignal };
  bool OpenWith(const std::string& path, int flags, unsigned mode);
  bool LockType(short type, bool wait);
  std::string path_;
  // Takes the range, waiting for it as `wait` says; 1 held, 0 taken by another (or, when
  // waiting, an error or the signal), -1 the path names another file now.
  int LockOpenFile(short type, Wait wait);
  static bool LockedByOther(const std::string& path, short type);
  int fd_ = -1;
  unsigned long long device_ = 0, inode_ = 0;  // of the open file
  bool held_ = false;
};
