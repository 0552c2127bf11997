// SYSLOCK and SYSUNLOCK: exclusive locks a page takes on a lock file beside a file (its name
// with ".flk" appended), held until SYSUNLOCK or the end of the request's process. A second
// SYSLOCK of the same name in one request fails like any other waiter.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "files/file_context.h"
#include "platform/byte_lock.h"

struct Data;

struct HeldLock {
  std::string name;  // the lock file's physical name
  std::unique_ptr<ByteRangeLock> lock;
};

// The locks this request holds, newest first.
struct ScriptLocks {
  std::list<HeldLock> locklist;
};

// "TRUE" when the lock is taken within `tries` attempts `delay` seconds apart (at most 120
// seconds of waiting); "FALSE" otherwise, or when an argument is missing or no number. The
// fourth argument has no effect.
Data* FileLock2(const FileContext& cx, Data* filename, Data* tries, Data* delay, Data* ignorelockonfailure);
// "TRUE" when this request held the lock and has released it, else "FALSE".
Data* FileUnlock2(const FileContext& cx, Data* filename);
