// The one record of the lock files a run holds.
#pragma once

#include "platform/owned_file.h"

// The lock files this run holds, open from taking to release: the watch refreshes them through
// these descriptors, and the name on disk is ours only while it names the same file.
struct HeldLocks {
  OwnedFd session;
  OwnedFd history;
};
