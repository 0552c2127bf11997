#include "database/db_locks.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "database/db_frame.h"
#include "database/db_header.h"
#include "database/kept_files.h"
#include "database/le_fields.h"
#include "platform/byte_lock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "settings/settings.h"

namespace {

constexpr std::int64_t kStampAhead = 30;     // a stamp is written this far ahead
constexpr std::int64_t kRefreshEvery = 10;   // and rewritten this often
constexpr std::int64_t kStampLimit = 180;    // a stamp further ahead is stale
constexpr int kWriterTakeover = 61;          // FILE mode: waits before a writer's lock is broken
constexpr int kCountStale = 31;              // FILE mode: checks before a reader count is forced

void SleepOneSecond(const DbLockTable& locktable) {
  if (locktable.sleeper) locktable.sleeper();
  else ::sleep(1);
}

std::int64_t Now() { return database_hooks.settings().server_clock(); }

int LogFailure(Errors& errors) {
  const std::string message = errors.errmsg;  // the log's own file work may reuse errmsg
  ErrorLog("db.txt", message);
  SetErrmsg(errors, message);
  return -1;
}

int LockFailure(Errors& errors, const char* format, const std::string& name) {
  ErrmsgPrintf(errors, format, name.c_str());
  return LogFailure(errors);
}

// A stamp the file already holds (the last holder's, within the same second) is not written
// again: a read costs less than a write, and the bytes are the same.
bool WriteStamp(ByteRangeLock& lock, std::int64_t stamp) {
  char word[4], held[4];
  StoreInt32(word, static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp)));
  if (lock.ReadHead(held, 4) == 4 && std::equal(word, word + 4, held)) return true;
  return lock.WriteHead(word, 4);
}

// A stamp is read unsigned, so that it stays valid past 2038.
bool StaleStamp(const ByteRangeLock& lock) {
  char word[4];
  if (lock.ReadHead(word, 4) < 4) return true;
  const std::int64_t stamp = LoadUint32(word);
  const std::int64_t now = Now();
  return now > stamp || stamp > now + kStampLimit;
}

bool WriteFileText(const std::string& path, std::string_view text) {
  RandomAccessFile f;
  if (!f.Open(path, RandomAccessFile::kTruncate)) return false;
  return f.WriteAt(0, text.data(), text.size());
}

// FILE mode --------------------------------------------------------------------------------

struct FileLockNames {
  std::string wuk, wlk, ulk, lck;
  FileLockNames(Files& files, std::string_view dbname)
      : wuk(DbFileName(files, dbname, "wuk", 1)), wlk(DbFileName(files, dbname, "wlk", 1)), ulk(DbFileName(files, dbname, "ulk", 1)),
        lck(DbFileName(files, dbname, "lck", 1)) {}
};

// -1 when it cannot be opened; a short read counts as 0.
bool ReadCount(const std::string& path, std::int32_t* count) {
  RandomAccessFile f;
  if (!f.Open(path, RandomAccessFile::kRead)) return false;
  char word[4];
  *count = f.ReadAt(0, word, 4) ? LoadInt32(word) : 0;
  return true;
}

bool WriteCount(const std::string& path, std::int32_t count) {
  RandomAccessFile f;
  if (!f.Open(path, RandomAccessFile::kCreate)) return false;
  char word[4];
  StoreInt32(word, count);
  return f.WriteAt(0, word, 4);
}

int waitfor_read_lock(const DbLockTable& locktable, Errors& errors, const FileLockNames& n) {
  std::int32_t last = 0;
  int unchanged = 0;
  bool first = true;
  for (;;) {
    std::int32_t count = 0;
    if (IsRegularFile(n.ulk)) {
      if (!ReadCount(n.ulk, &count)) return LockFailure(errors, "Error (8) opening lock file %s", n.ulk);
    } else if (IsRegularFile(n.lck)) {
      if (!ReadCount(n.lck, &count)) return LockFailure(errors, "Error (9) opening lock file %s", n.lck);
    } else {
      return 0;
    }
    if (count == 0) return 0;
    if (first || count != last) unchanged = 0;
    first = false;
    last = count;
    // A count held by live readers is theirs, however long it stays.
    if (ByteRangeLock::IsLockedByOther(n.ulk) || ByteRangeLock::IsLockedByOther(n.lck)) unchanged = 0;
    if (++unchanged >= kCountStale) {
      if (IsRegularFile(n.lck)) RenameReplace(n.lck, n.ulk);
      if (!WriteCount(n.ulk, 0)) return LockFailure(errors, "Error (10) opening lock file %s", n.ulk);
      return 0;
    }
    SleepOneSecond(locktable);
  }
}

int get_write_lock(const DbLockTable& locktable, Errors& errors, const FileLockNames& n) {
  int waits = 0;
  long long seen = ModificationStamp(n.wlk);
  for (bool first = true; !IsRegularFile(n.wuk); first = false) {
    if (first && !IsRegularFile(n.wlk)) {
      if (!WriteFileText(n.wlk, "LCK")) return LockFailure(errors, "Error opening write lock file %s", n.wlk);
      return waitfor_read_lock(locktable, errors, n);
    }
    // A holder that refreshes its lock file is alive: the takeover clock starts again.
    long long now_seen = ModificationStamp(n.wlk);
    if (now_seen != seen) {
      seen = now_seen;
      waits = 0;
    }
    if (waits >= kWriterTakeover) {
      if (!WriteFileText(n.wlk, "LCK")) return LockFailure(errors, "Error (2) opening write lock file %s", n.wlk);
      return waitfor_read_lock(locktable, errors, n);
    }
    SleepOneSecond(locktable);
    ++waits;
  }
  if (!RenameNoReplace(n.wuk, n.wlk)) {
    // Someone else renamed it first: wait for them like any holder.
    if (IsRegularFile(n.wlk)) return get_write_lock(locktable, errors, n);
    return LockFailure(errors, "Error renaming write lock file %s", n.wlk);
  }
  return waitfor_read_lock(locktable, errors, n);
}

int release_write_lock(Errors& errors, const FileLockNames& n) {
  if (RenameNoReplace(n.wlk, n.wuk) || RenameReplace(n.wlk, n.wuk)) return 0;
  // The holder's DBKILL or DBMOVE took the lock files with the database: nothing is left to release.
  if (!IsRegularFile(n.wlk) && !IsRegularFile(n.wuk)) return 0;
  return LockFailure(errors, "Error (11) renaming lock file to %s", n.wuk);
}

int waitfor_write_lock(const DbLockTable& locktable, Errors& errors, const FileLockNames& n) {
  int waits = 0;
  long long seen = ModificationStamp(n.wlk);
  while (IsRegularFile(n.wlk)) {
    long long now_seen = ModificationStamp(n.wlk);
    if (now_seen != seen) {
      seen = now_seen;
      waits = 0;
    }
    if (waits >= kWriterTakeover) {
      if (RenameNoReplace(n.wlk, n.wuk)) return 0;
      if (!WriteFileText(n.wlk, "LCK")) return LockFailure(errors, "Error opening lock file %s", n.wlk);
      return 0;
    }
    SleepOneSecond(locktable);
    ++waits;
  }
  return 0;
}

int incdec_read_lock(const DbLockTable& locktable, Errors& errors, const FileLockNames& n, bool incit) {
  if (incit && waitfor_write_lock(locktable, errors, n) != 0) return -1;
  int waits = 0;
  for (bool first = true; !IsRegularFile(n.ulk); first = false) {
    if (first && !IsRegularFile(n.lck)) {
      if (!WriteCount(n.ulk, incit ? 1 : 0)) return LockFailure(errors, "Error (3) opening lock file %s", n.ulk);
      return 0;
    }
    if (waits >= kCountStale) {
      RenameNoReplace(n.lck, n.ulk);
      // Live readers keep their count; only an abandoned one is reset.
      if (ByteRangeLock::IsLockedByOther(n.ulk)) break;
      if (!WriteCount(n.ulk, incit ? 1 : 0)) return LockFailure(errors, "Error (4) opening lock file %s", n.ulk);
      return 0;
    }
    SleepOneSecond(locktable);
    ++waits;
  }
  if (!RenameNoReplace(n.ulk, n.lck)) {
    if (!IsRegularFile(n.ulk) && IsRegularFile(n.lck)) return incdec_read_lock(locktable, errors, n, incit);  // lost the race
    return LockFailure(errors, "Error (5) renaming lock file to %s", n.lck);
  }
  RandomAccessFile f;
  if (!f.Open(n.lck, RandomAccessFile::kUpdate)) return LockFailure(errors, "Error (5) opening lock file %s", n.lck);
  char word[4];
  std::int32_t count = f.ReadAt(0, word, 4) ? LoadInt32(word) : 0;
  if (incit) {
    if (count < 0) count = 0;
    ++count;
  } else if (--count < 0) {
    count = 0;
  }
  StoreInt32(word, count);
  if (!f.WriteAt(0, word, 4)) return LockFailure(errors, "Error (6) writing lock file %s", n.lck);
  f.Close();
  if (!RenameNoReplace(n.lck, n.ulk)) return LockFailure(errors, "Error (6) renaming lock file to %s", n.ulk);
  return 0;
}

}  // namespace

void SetDbLockSleep(DbLockTable& locktable, DbLockSleep sleeper) { locktable.sleeper = sleeper; }

int HeldDbWriteLocks(const DbLockTable& locktable) { return static_cast<int>(locktable.held.size()); }

int DBLockType(Variables& vars) {
  Data* value = GetData(vars, "KARVIS.DBLOCKTYPE");
  std::string mode = value && value->type == DATA_TEXT && !DataIsError(value) ? value->first() : "";
  DataFreeIfNecessary(value);
  if (EqualsIgnoreCase(mode, "FILE")) return kDbLockFILE;
  if (EqualsIgnoreCase(mode, "NONE")) return kDbLockNONE;
  return kDbLockLCK;
}

namespace {

int SetLockTimeout(DbLockTable& locktable, Errors& errors, std::unique_ptr<HeldWriteLock> held, DbLockHandle* lockfidx) {
  if (static_cast<int>(locktable.held.size()) >= kMaxOpenWriteLocks) {
    held->lock->Unlock();
    ErrmsgPrintf(errors, "More than %d open DB write locks.", kMaxOpenWriteLocks);
    return LogFailure(errors);
  }
  const std::int64_t now = Now();
  held->refresh = now + kRefreshEvery;
  if (!WriteStamp(*held->lock, now + kStampAhead)) {
    held->lock->Unlock();
    return LockFailure(errors, "DB write lock %s write failed.", held->lock->path());
  }
  held->id = locktable.next_id++;
  *lockfidx = held->id;
  locktable.held.push_back(std::move(held));
  return 0;
}

}  // namespace

int db_write_lock(Variables& vars, Files& files, DbLockTable& locktable, Errors& errors, std::string_view dbname, DbLockHandle* lockfidx) {
  *lockfidx = 0;
  const int mode = DBLockType(vars);
  if (mode == kDbLockNONE) return 0;
  if (mode == kDbLockFILE) {
    FileLockNames names(files, dbname);
    if (get_write_lock(locktable, errors, names) != 0) return -1;
    auto held = std::make_unique<HeldWriteLock>();
    held->wlk = names.wlk;
    held->refresh = Now() + kRefreshEvery;
    held->id = locktable.next_id++;
    *lockfidx = held->id;
    locktable.held.push_back(std::move(held));
    return 0;
  }
  // The lock file kept open from the last write lock of this database, when it is free and
  // still the file of that name.
  const std::string key = KeptFileKey(files, dbname);
  auto kept = key.empty() ? locktable.kept.end() : locktable.kept.find(key);
  if (kept != locktable.kept.end() && kept->second && kept->second->TryLockOpenFile()) {
    auto held = std::make_unique<HeldWriteLock>();
    held->lock = std::move(kept->second);
    held->kept = key;
    return SetLockTimeout(locktable, errors, std::move(held), lockfidx);
  }
  const std::string path = DbFileName(files, dbname, "lck", 1);
  int tries = 0;
  while (tries < kLockTries) {
    auto held = std::make_unique<HeldWriteLock>();
    held->lock = std::make_unique<ByteRangeLock>();
    if (KeepableName(path)) held->kept = key;
    if (path.empty() || !held->lock->Open(path)) return LockFailure(errors, "Can't open DB lockfile %s", path);
    for (;;) {
      ++tries;
      if (held->lock->TryLock()) return SetLockTimeout(locktable, errors, std::move(held), lockfidx);
      // A stale stamp of a file nobody holds any more: remove it and try again at once. One that
      // a live process holds stays (deleting it would make two holders): wait as for any holder.
      if (StaleStamp(*held->lock) && !ByteRangeLock::IsLockedByOther(path)) {
        held->lock->Close();
        if (!ByteRangeLock::IsLockedByOther(path)) RemoveFile(path);
        break;
      }
      if (tries >= kLockTries) return LockFailure(errors, "DB write lock %s timed out.", path);
      SleepOneSecond(locktable);
    }
  }
  return LockFailure(errors, "DB write lock %s timed out.", path);
}

void db_write_unlock(Files& files, DbLockTable& locktable, Errors& errors, DbLockHandle* lockfidx, std::string_view dbname) {
  for (auto it = locktable.held.begin(); it != locktable.held.end(); ++it) {
    if ((*it)->id != *lockfidx) continue;
    if (!(*it)->wlk.empty()) {
      release_write_lock(errors, FileLockNames(files, dbname));
    } else if ((*it)->lock) {
      (*it)->lock->Unlock();
      // Kept open, unlocked, for the next write lock of the database.
      if (!(*it)->kept.empty()) {
        if (locktable.kept.size() >= kMaxKeptFiles && !locktable.kept.count((*it)->kept)) locktable.kept.clear();
        locktable.kept[(*it)->kept] = std::move((*it)->lock);
      }
    }
    locktable.held.erase(it);
    break;
  }
  *lockfidx = 0;
}

int db_read_lock(Variables& vars, Files& files, DbLockTable& locktable, Errors& errors, std::string_view dbname) {
  const int mode = DBLockType(vars);
  if (mode == kDbLockNONE) return 0;
  if (mode == kDbLockFILE) {
    FileLockNames names(files, dbname);
    if (incdec_read_lock(locktable, errors, names, true) != 0) return -1;
    auto hold = std::make_unique<ByteRangeLock>();
    if (hold->Open(names.ulk) && hold->TryLockShared()) locktable.readers[names.ulk] = std::move(hold);
    return 0;
  }
  const std::string path = DbFileName(files, dbname, "lck", 1);
  ByteRangeLock lock;
  if (path.empty() || !lock.Open(path)) return LockFailure(errors, "Can't open DB lockfile %s", path);
  for (int tries = 1;; ++tries) {
    if (lock.TryLock()) {
      lock.Unlock();
      return 0;
    }
    if (StaleStamp(lock)) {
      lock.Close();
      if (!ByteRangeLock::IsLockedByOther(path)) RemoveFile(path);
      return 0;
    }
    if (tries >= kLockTries) return LockFailure(errors, "DB read lock %s timed out.", path);
    SleepOneSecond(locktable);
  }
}

int db_read_unlock(Variables& vars, Files& files, DbLockTable& locktable, Errors& errors, std::string_view dbname) {
  if (DBLockType(vars) != kDbLockFILE) return 0;
  FileLockNames names(files, dbname);
  int result = incdec_read_lock(locktable, errors, names, false);
  locktable.readers.erase(names.ulk);
  return result;
}

void db_delete_lock(Variables& vars, Files& files, std::string_view dbname) {
  if (DBLockType(vars) != kDbLockLCK) return;
  const std::string path = DbFileName(files, dbname, "lck", 1);
  if (!path.empty() && !ByteRangeLock::IsLockedByOther(path)) RemoveFile(path);
}

void UpdateWriteLock(DbLockTable& locktable) {
  const std::int64_t now = Now();
  for (auto& held : locktable.held) {
    if (now <= held->refresh) continue;
    held->refresh = now + kRefreshEvery;
    if (!held->wlk.empty())
      WriteFileText(held->wlk, "LCK");
    else
      WriteStamp(*held->lock, now + kStampAhead);
  }
}
