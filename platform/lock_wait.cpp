/*
 * Tries the lock once without waiting, and only when another holder has it queues in the kernel,
 * with the deadline checked after each interruption.
 */
#include "platform/lock_wait.h"

#include <cerrno>

#include "platform/wake_at.h"

LockWaitResult WaitForRecordLock(int fd, struct flock range, std::chrono::steady_clock::time_point deadline) {
  if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return LockWaitResult::kHeld;
  if (errno != EAGAIN && errno != EACCES) return LockWaitResult::kFailed;
  if (std::chrono::steady_clock::now() >= deadline) return LockWaitResult::kTimedOut;
  const WakeAt wake(deadline);
  if (!wake.armed()) return LockWaitResult::kFailed;
  while (true) {
    struct flock want = range;
    if (::fcntl(fd, F_OFD_SETLKW, &want) == 0) return LockWaitResult::kHeld;
    if (errno != EINTR) return LockWaitResult::kFailed;
    // An interrupted wait alone does not mean a timeout: before the deadline the loop queues
    // again.
    if (std::chrono::steady_clock::now() >= deadline) return LockWaitResult::kTimedOut;
  }
}
