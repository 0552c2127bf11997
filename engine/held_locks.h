// The one record of the lock files a run holds.
#pragma once

// The lock files this run holds, open from taking to release: the watch refreshes them through
// these descriptors, and the name on disk is ours only while it names the same file.
struct HeldLocks {
  int session = -1;
  int history = -1;
};
