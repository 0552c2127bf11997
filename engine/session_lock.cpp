#include "engine/session_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"
#include "engine/engine_state.h"
#include "language/run.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/lock_wait.h"
#include "platform/owner_only.h"
#include "platform/run_watch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Twelve failed attempts a second apart come to eleven seconds of waiting.
constexpr auto kFirstLookAtHolder = std::chrono::seconds(11);
constexpr auto kNextLookAtHolder = std::chrono::seconds(11);
constexpr auto kForceHistoryLock = std::chrono::seconds(11);
// Two hundred attempts a second apart: 199 seconds of waiting before the run gives up.
constexpr auto kServerLockWait = std::chrono::seconds(199);
constexpr auto kTakeHeldLock = std::chrono::seconds(1);

void Pause() { std::this_thread::sleep_for(kLockPollInterval); }

// The whole of a held lock file: its holder keeps it locked while it lives, so that a waiter can
// queue on it instead of trying again at fixed steps.
struct flock WholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fl;
}

void Hold(OwnedFd* slot, int fd, FreshForm form) {
  if (*slot) StopKeepingFresh(slot->get());
  slot->reset(fd);
  // A waiter that was just let in holds its look for a moment only.
  (void)WaitForRecordLock(fd, WholeFile(F_WRLCK), Clock::now() + kTakeHeldLock);
  KeepFresh(fd, form);
}

// Waits until the run that holds `held_name` lets it go or dies, or until `until`. A held file
// that nobody keeps locked (its holder died, or took it a moment ago and locks it next, or is a
// run of an older build) is looked at again after a short pause; a lock whose free name is there
// again is tried at once.
void WaitForHolder(const std::string& held_name, const std::string& free_name, Clock::time_point until) {
  OwnedFd fd(::open(held_name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (::access(free_name.c_str(), F_OK) != 0) Pause();
    return;
  }
  struct flock probe = WholeFile(F_RDLCK);
  if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) {
    Pause();
    return;
  }
  (void)WaitForRecordLock(fd.get(), WholeFile(F_RDLCK), until);
}

// Stops refreshing the held file and answers whether `name` is still it; when it is, the caller
// gives it its free name back before it closes it, so that a waiter the close wakes finds it free.
bool StopHolding(OwnedFd* slot, const std::string& name) {
  if (!*slot) return false;
  StopKeepingFresh(slot->get());
  bool ours = IsSameFile(name, slot->get());
  if (!ours) slot->reset();
  return ours;
}

// Creates the lock file afresh, when no other run made one first.
bool CreateOwnLock(EngineSessionLock& lock, const Session& session) {
  int fd = ::open(session.myflock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnlyFile);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    exit_message("Can't Open Output Lock File");
  }
  Hold(&lock.held.session, fd, FreshForm::kTime32);
  WriteTimeToLockFile(lock, session);
  return true;
}

// The look at the holder: true when the lock was taken from a dead one (or from nobody).
bool TakeFromDeadHolder(EngineSessionLock& lock, const Session& session) {
  int fd = ::open(session.myflock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No holder: unless the lock is free to be taken the usual way, it is made anew.
    if (::access(session.fulock.c_str(), F_OK) == 0) return false;
    return CreateOwnLock(lock, session);
  }
  unsigned char b[4] = {0, 0, 0, 0};
  ssize_t got = ::pread(fd, b, 4, 0);
  (void)got;  // a short file (a new session's "0") reads as a very old time
  bool stale = IsStaleTime(TimeFromTime32Bytes(b), static_cast<long>(std::time(nullptr)));
  // Only the file that was judged is removed, never one that a live run made meanwhile.
  bool broken = stale && RemoveIfSameFile(session.myflock, fd);
  ::close(fd);
  if (!broken) return false;
  ::unlink(session.fulock.c_str());
  return CreateOwnLock(lock, session);
}

std::string Parent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool HistoryHolderIsDead(const std::string& held_name, int* fd) {
  *fd = ::open(held_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (*fd < 0) return false;
  struct stat st {};
  if (::fstat(*fd, &st) != 0) return false;
  return static_cast<long>(st.st_mtime) < static_cast<long>(std::time(nullptr)) - kStaleSeconds;
}

}  // namespace

void WriteTimeToLockFile(EngineSessionLock& lock, const Session& session) {
  HeldLocks& held = lock.held;
  if (!held.session) {
    int fd = ::open(session.myflock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0) exit_message("Can't Open Output Lock File");
    Hold(&held.session, fd, FreshForm::kTime32);
  }
  long now = static_cast<long>(std::time(nullptr));
  unsigned char b[4];
  Time32Bytes(now, b);
  if (::pwrite(held.session.get(), b, 4, 0) != 4 || ::ftruncate(held.session.get(), 4) != 0)
    exit_message("Can't Open Output Lock File");
  lock.lastlocktime = TimeFromTime32Bytes(b);
}

bool TryLoclck(EngineSessionLock& lock, const Session& session) {
  if (!RenameNoReplace(session.fulock, session.myflock)) return false;
  int fd = ::open(session.myflock.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) exit_message("Can't Open Output Lock File");
  Hold(&lock.held.session, fd, FreshForm::kTime32);
  WriteTimeToLockFile(lock, session);
  return true;
}

bool LoclckUntil(EngineSessionLock& lock, const Session& session, std::chrono::steady_clock::time_point until) {
  auto next_look = Clock::now() + kFirstLookAtHolder;
  while (true) {
    if (TryLoclck(lock, session)) return true;
    if (Clock::now() >= next_look) {
      if (TakeFromDeadHolder(lock, session)) return true;
      next_look = Clock::now() + kNextLookAtHolder;
    }
    if (Clock::now() >= until) return false;
    WaitForHolder(session.myflock, session.fulock, std::min(next_look, until));
  }
}

void loclck(EngineSessionLock& lock, const Session& session) { LoclckUntil(lock, session, Clock::time_point::max()); }

void funl(EngineSessionLock& lock, const Session& session, int dowhat) {
  ByteRangeLock& server_lock = lock.server_lock;
  std::string path = session.fsys + "0.opn";
  if (!dowhat) {
    server_lock.Unlock();
    return;
  }
  if (!server_lock.Open(path, kOwnerOnlyFile)) {
    MakeOwnerOnlyFolder(Parent(session.pathsys));
    MakeOwnerOnlyFolder(session.pathsys);
    if (!server_lock.Open(path, kOwnerOnlyFile)) exit_message(Fmt("%s - Can't Open Lock", path.c_str()));
  }
  // The lock ends with its holder's process: a holder that died leaves it free at once.
  if (!server_lock.LockUntil(Clock::now() + kServerLockWait)) exit_message(Fmt("%s - Can't Lock", path.c_str()));
}

void HoldNewSessionLock(EngineSessionLock& lock, const Session& session) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    int fd = ::open(session.myflock.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0) {
      // A refusal that no wait mends ends the run at once.
      if (errno != EMFILE && errno != ENFILE && errno != ENOSPC && errno != EINTR) break;
      continue;
    }
    if (::write(fd, "0", 1) != 1) {
      ::close(fd);
      continue;
    }
    Hold(&lock.held.session, fd, FreshForm::kTime32);
    return;
  }
  // Without its lock the session would run and save beside any other run of it.
  exit_message("Can't Open Output Lock File");
}

void UnlockSession(EngineSessionLock& lock, const Session& session) {
  if (RunErrors().doing_command_line || session.myflock.empty() || session.fulock.empty()) return;
  if (!StopHolding(&lock.held.session, session.myflock)) return;
  for (int i = 0; i < 100; ++i)
    if (RenameNoReplace(session.myflock, session.fulock)) break;
  lock.held.session.reset();
}

bool SessionLockLost(EngineSessionLock& lock, const Session& session) {
  return lock.held.session && !IsSameFile(session.myflock, lock.held.session.get());
}

void ReleaseRunLocks(EngineSessionLock& lock, const Session& session) {
  std::lock_guard<std::recursive_mutex> guard(lock.m);
  UnlockHist(lock, session);
  UnlockSession(lock, session);
  funl(lock, session, 0);
}

void LockHist(EngineSessionLock& lock, const Session& session) {
  if (RunErrors().doing_command_line) return;
  lock.histislocked = true;
  std::string free_name = SessionFileName(session.pathsys, session.uid, ".c");
  std::string held_name = SessionFileName(session.pathsys, session.uid, ".d");
  auto next_look = Clock::now() + kForceHistoryLock;
  while (!RenameNoReplace(free_name, held_name)) {
    if (Clock::now() >= next_look) {
      int fd = -1;
      bool dead = HistoryHolderIsDead(held_name, &fd);
      bool broken = dead && RemoveIfSameFile(held_name, fd);
      if (fd >= 0) ::close(fd);
      if (broken || fd < 0) {
        // Taken by force from a holder that stopped living (or from none at all).
        int made = ::open(held_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnlyFile);
        if (made < 0 && errno != EEXIST) exit_message("Error: cannot create history lock file");
        if (made >= 0) {
          ::unlink(free_name.c_str());
          Hold(&lock.held.history, made, FreshForm::kModified);
          return;
        }
      }
      next_look = Clock::now() + kNextLookAtHolder;
    }
    WaitForHolder(held_name, free_name, next_look);
  }
  int fd = ::open(held_name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename kept the file's old time: the holder marks its own start.
  (void)::futimens(fd, nullptr);
  Hold(&lock.held.history, fd, FreshForm::kModified);
}

void UnlockHist(EngineSessionLock& lock, const Session& session) {
  if (RunErrors().doing_command_line || !lock.histislocked) return;
  lock.histislocked = false;
  std::string free_name = SessionFileName(session.pathsys, session.uid, ".c");
  std::string held_name = SessionFileName(session.pathsys, session.uid, ".d");
  if (!StopHolding(&lock.held.history, held_name)) return;
  for (int i = 0; i < 100; ++i) {
    if (RenameNoReplace(held_name, free_name)) break;
    ::unlink(free_name.c_str());
  }
  lock.held.history.reset();
}
