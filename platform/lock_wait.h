// A wait for a record lock that queues in the kernel until the lock is free or a deadline comes,
// instead of trying again at fixed steps.
#pragma once

#include <fcntl.h>

#include <chrono>

enum class LockWaitResult { kHeld, kTimedOut, kFailed };

// Takes the open-file-description lock `range` describes on `fd` (F_OFD_SETLKW), waiting in the
// kernel's queue until it is granted or `deadline` passes. Other signals do not end the wait.
LockWaitResult WaitForRecordLock(int fd, struct flock range, std::chrono::steady_clock::time_point deadline);
