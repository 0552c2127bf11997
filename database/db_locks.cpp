#include "database/db_locks.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/db_header.h"
#include "database/kept_files.h"
#include "database/le_fields.h"
#include "platform/byte_lock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/run_watch.h"
#include "platform/wake_at.h"
#include "settings/settings.h"

namespace {

constexpr std::int64_t kStampAhead = 30;    // a stamp is written this far ahead
constexpr std::int64_t kRefreshEvery = 10;  // and rewritten this often
constexpr std::int64_t kStampLimit = 180;   // a stamp further ahead is stale
constexpr int kWriterTakeover = 61;         // FILE mode: seconds before a dead writer's lock is broken
constexpr int kCountStale = 31;             // FILE mode: checks before a reader count is forced
// A lock wait ends this long before the run's bound, so that the page still answers with the
// lock's message.
constexpr auto kAnswerTime = std::chrono::seconds(1);
constexpr std::int64_t kNoWake = 0;  // a wait that only the lock or the deadline ends
constexpr auto kStep = std::chrono::milliseconds(5);

using SteadyClock = std::chrono::steady_clock;

// The waits of one lock: they queue in the kernel on the lock file's range where there is one to
// wait for, and end by the lock's own bound (none in FILE mode) or shortly before the run's,
// whichever comes first. A test's sleeper stands for one second of waiting each time it is
// called, and the lock looks once between two.
class LockWait {
 public:
  LockWait(const DbLockTable& locktable, std::int64_t own_seconds) : locktable_(locktable), own_(own_seconds) {}
  bool Over() {
    Bound();
    return bounded_ && SteadyClock::now() + std::chrono::seconds(skipped_) >= deadline_;
  }
  // The time of day in seconds, as the ages of lock files are judged by.
  std::int64_t Seconds() const { return static_cast<std::int64_t>(std::time(nullptr)) + skipped_; }
  // Whole seconds waited since the lock first waited (a test's sleeper's seconds under one).
  std::int64_t Waited() {
    Bound();
    if (locktable_.sleeper) return skipped_;
    return std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - start_).count();
  }
  // Waits `seconds` (at least one), or to the deadline when that comes first.
  void Pause(std::int64_t seconds) {
    if (Tested()) return;
    std::this_thread::sleep_until(Until(std::max<std::int64_t>(seconds, 1)));
  }
  // Waits a moment, for a change that another process makes in a few steps and then ends.
  void Step() {
    if (Tested()) return;
    std::this_thread::sleep_until(std::min(Until(kNoWake), SteadyClock::now() + kStep));
  }
  // Waits until the range of `lock` is held (shared or not), the deadline comes or `wake`
  // seconds have passed (kNoWake: only the first two); true when held.
  bool Hold(ByteRangeLock& lock, bool shared, std::int64_t wake) {
    if (locktable_.sleeper) {
      if (shared ? lock.TryLockOpenFileShared() : lock.TryLockOpenFile()) return true;
      Tested();
      return false;
    }
    const WakeAt alarm(Until(wake));
    if (alarm.armed()) return lock.WaitLockOpenFile(shared);
    Pause(1);
    return false;
  }
  // Waits the same way for a shared hold of the pending byte, which it keeps: a writer that waits
  // for the range holds that byte, and lets go of it once it has the range.
  void SharePending(ByteRangeLock& lock) {
    if (Tested()) return;
    const WakeAt alarm(Until(kNoWake));
    if (alarm.armed()) lock.WaitPending(true);
    else Pause(1);
  }

 private:
  // A test's sleeper: true when it stood for the wait.
  bool Tested() {
    if (!locktable_.sleeper) return false;
    locktable_.sleeper();
    ++skipped_;
    return true;
  }
  // Found once the lock first waits: a lock taken at once costs no look at the clocks.
  void Bound() {
    if (known_) return;
    known_ = true;
    const SteadyClock::time_point now = SteadyClock::now();
    start_ = now;
    if (own_ > 0) {
      bounded_ = true;
      deadline_ = now + std::chrono::seconds(own_);
    }
    SteadyClock::time_point run_end;
    if (RunDeadline(&run_end) && (!bounded_ || run_end - kAnswerTime < deadline_)) {
      bounded_ = true;
      deadline_ = run_end - kAnswerTime;
    }
  }
  SteadyClock::time_point Until(std::int64_t wake) {
    Bound();
    const SteadyClock::time_point now = SteadyClock::now();
    SteadyClock::time_point until = bounded_ ? deadline_ : now + std::chrono::hours(24);
    if (wake > 0) until = std::min(until, now + std::chrono::seconds(wake));
    return until;
  }
  const DbLockTable& locktable_;
  std::int64_t own_;  // the lock's own bound in seconds; 0: none
  bool known_ = false;
  bool bounded_ = false;
  SteadyClock::time_point deadline_;
  SteadyClock::time_point start_;
  int skipped_ = 0;
};

bool LogFailure(Errors& errors) {
  const std::string message = errors.errmsg;  // the log's own file work may reuse errmsg
  ErrorLog(errors, "db.txt", message);
  SetErrmsg(errors, message);
  return false;
}

bool LockFailure(Errors& errors, const char* format, const std::string& name) {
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
bool StaleStamp(const Settings& settings, const ByteRangeLock& lock) {
  char word[4];
  if (lock.ReadHead(word, 4) < 4) return true;
  const std::int64_t stamp = LoadUint32(word);
  const std::int64_t now = settings.server_clock();
  return now > stamp || stamp > now + kStampLimit;
}

// LCK mode: removes the lock file at `path` unless some process holds it. Only while held here:
// a writer that was waiting for it, and takes its range the moment it is free, then finds that
// the name no longer leads to the file, and locks the one made anew.
void RemoveFreeLockFile(const std::string& path) {
  ByteRangeLock lock;
  if (lock.OpenExisting(path) && lock.TryLockOpenFile()) RemoveFile(path);
}

// The seconds until the holder's stamp goes stale, and one more for the second look at it.
std::int64_t StampWake(const Settings& settings, const ByteRangeLock& lock) {
  char word[4];
  if (lock.ReadHead(word, 4) < 4) return 1;
  const std::int64_t left = LoadUint32(word) - settings.server_clock();
  return left >= 0 && left <= kStampLimit ? left + 1 : 1;
}

// FILE mode --------------------------------------------------------------------------------
//
// The names are the states other processes see. Each step from one to another is one rename or
// create that refuses an existing target, so that no step overwrites what another process has
// just done. The writer holding the lock also holds the byte range of the file named .wlk, and a
// reader inside a database a shared range of its count file: a waiter tells a lock of a live
// process from one that a process which ended left, and only the latter is taken over.

struct FileLockNames {
  std::string wuk, wlk, ulk, lck;
  FileLockNames(const Settings& settings, Files& files, std::string_view dbname)
      : wuk(DbFileName(settings, files, dbname, "wuk", 1)),
        wlk(DbFileName(settings, files, dbname, "wlk", 1)),
        ulk(DbFileName(settings, files, dbname, "ulk", 1)),
        lck(DbFileName(settings, files, dbname, "lck", 1)) {}
};

// Something other than a file under a lock file's name (a directory, a link that leads
// nowhere) is no state that any process made: after the waits for a stale lock it is removed,
// or the lock refused when it cannot be. False once refused.
bool OutlastNoFile(LockWait& wait, Errors& errors, const std::string& path, int* waits, int limit) {
  if (++*waits <= limit && !wait.Over()) {
    wait.Pause(1);
    return true;
  }
  *waits = 0;
  if (RemoveName(path)) return true;
  LockFailure(errors, "Lock file %s is not a file", path);
  return false;
}

// The first lock name of `names` that something other than a file has; nullptr when none.
const std::string* NoFileAmong(std::initializer_list<const std::string*> names) {
  for (const std::string* name : names)
    if (IsNameOfNoFile(*name)) return name;
  return nullptr;
}

// The file named .wlk, locked; nullptr when a live process holds it or the name leads to no file.
std::unique_ptr<ByteRangeLock> LockWriteFile(const std::string& wlk) {
  auto file = std::make_unique<ByteRangeLock>();
  if (!file->OpenExisting(wlk) || !file->TryLockOpenFile()) return nullptr;
  return file;
}

// Whether the held write lock `wlk`, which no live process holds, is one a writer that ended
// left: a holder dates the file as it takes it, so its age is how long the lock has been held,
// whoever waits for it and since when. *wake: the seconds until it is, when it is not yet (0
// when the name has gone meanwhile).
bool LeftByAWriter(LockWait& wait, const std::string& wlk, std::int64_t* wake) {
  const long long stamp = ModificationStamp(wlk);
  if (stamp < 0) {
    *wake = 0;
    return false;
  }
  const std::int64_t age = wait.Seconds() - stamp / 1'000'000'000;
  *wake = kWriterTakeover - age;
  return age >= kWriterTakeover;
}

// Waits for the live holder of `wlk` to let go: a shared hold of its range comes once it has,
// and by then the name has gone back to .wuk. A held name whose range is free is a lock that a
// writer which ended left (a live one renames only what it holds): waited for until it is old
// enough to be taken over.
void AwaitWriter(LockWait& wait, const std::string& wlk) {
  ByteRangeLock file;
  if (!file.OpenExisting(wlk)) return;
  if (!wait.Hold(file, true, kNoWake)) return;
  file.Unlock();
  std::int64_t wake = 0;
  if (!LeftByAWriter(wait, wlk, &wake) && wake > 0) wait.Pause(wake);
}

// The lock taken: the file is dated for the waiters' judgement of its age.
bool DateWriteLock(Errors& errors, const FileLockNames& n, ByteRangeLock& held) {
  return held.WriteHead("LCK", 3) ? true : LockFailure(errors, "Error (2) opening write lock file %s", n.wlk);
}

// The free lock file's range, taken before it is renamed to the held name: the holder renames
// it back before letting go, so that a writer waiting in the range's queue finds it free under
// .wuk, and the held name never has a free range while a live writer holds or takes it.
// 1 held, 0 not free yet (the deadline or the test's sleeper ended the wait), -1 no such file
// or it moved on: look again.
int TakeFreeFile(LockWait& wait, const FileLockNames& n, std::unique_ptr<ByteRangeLock>* held) {
  auto file = std::make_unique<ByteRangeLock>();
  if (!file->OpenExisting(n.wuk)) return -1;
  if (!file->TryLockOpenFile() && !wait.Hold(*file, false, kNoWake)) return file->StillNamed() ? 0 : -1;
  if (!file->MoveName(n.wlk)) return -1;
  *held = std::move(file);
  return 1;
}

bool get_write_lock(LockWait& wait, Errors& errors, const FileLockNames& n, std::unique_ptr<ByteRangeLock>* held) {
  int unnamed = 0;  // renames of the free file that failed while it stayed
  int odd = 0;      // waits beside a lock name that no file has
  for (;;) {
    const int taken = TakeFreeFile(wait, n, held);
    if (taken == 1) return DateWriteLock(errors, n, **held);
    if (taken == 0) {
      if (wait.Over()) return LockFailure(errors, "DB write lock %s timed out.", n.wlk);
      continue;
    }
    if (!IsRegularFile(n.wlk)) {
      if (const std::string* in_way = NoFileAmong({&n.wlk, &n.wuk})) {
        if (!OutlastNoFile(wait, errors, *in_way, &odd, kWriterTakeover)) return false;
        continue;
      }
      if (IsRegularFile(n.wuk)) {
        // Another writer took the lock and let it go in between, unless renames fail here.
        if (++unnamed > kWriterTakeover) return LockFailure(errors, "Error renaming write lock file %s", n.wlk);
        continue;
      }
      // Never locked, or the lock files went with the database: the first writer makes the free
      // state, and takes it as any writer does.
      const NewFileResult made = WriteNewFile(n.wuk, "LCK");
      if (made == NewFileResult::kOpenFailed || made == NewFileResult::kWriteFailed)
        return LockFailure(errors, "Error opening write lock file %s", n.wlk);
      continue;
    }
    if (!ByteRangeLock::IsLockedByOther(n.wlk)) {
      std::int64_t wake = 0;
      if (LeftByAWriter(wait, n.wlk, &wake)) {
        // Left by a writer that ended: taken over.
        *held = LockWriteFile(n.wlk);
        if (*held) return DateWriteLock(errors, n, **held);
      }
    }
    if (wait.Over()) return LockFailure(errors, "DB write lock %s timed out.", n.wlk);
    AwaitWriter(wait, n.wlk);
  }
}

bool release_write_lock(Errors& errors, const FileLockNames& n, std::unique_ptr<ByteRangeLock> held) {
  // Renamed while still held, so that no waiter finds the held name with a free range and takes
  // for left a lock that is just being given back; the range goes last, and the next writer
  // waiting on it has it at once.
  bool released = RenameReplace(n.wlk, n.wuk);
  // A .wuk that no file has is no lock at all: the lock file takes its name.
  if (!released && IsNameOfNoFile(n.wuk) && RemoveName(n.wuk)) released = RenameReplace(n.wlk, n.wuk);
  held.reset();
  if (released) return true;
  // The holder's DBKILL or DBMOVE took the lock files with the database: nothing is left to release.
  if (!IsRegularFile(n.wlk) && !IsRegularFile(n.wuk)) return true;
  return LockFailure(errors, "Error (11) renaming lock file to %s", n.wuk);
}

bool waitfor_write_lock(LockWait& wait, Errors& errors, const FileLockNames& n) {
  while (IsRegularFile(n.wlk)) {
    std::int64_t wake = 0;
    if (!ByteRangeLock::IsLockedByOther(n.wlk) && LeftByAWriter(wait, n.wlk, &wake)) {
      // Left by a writer that ended: released for it. It is renamed while locked, so that no
      // waiting writer takes it over meanwhile.
      if (auto file = LockWriteFile(n.wlk)) {
        if (RenameReplace(n.wlk, n.wuk) || file->WriteHead("LCK", 3)) return true;
        return LockFailure(errors, "Error opening lock file %s", n.wlk);
      }
    }
    if (wait.Over()) return LockFailure(errors, "DB read lock %s timed out.", n.wlk);
    AwaitWriter(wait, n.wlk);
  }
  return true;
}

enum class CountChange { kEnter, kLeave, kReset };

// A short read counts as 0.
std::int32_t CountIn(const ByteRangeLock& file) {
  char word[4];
  return file.ReadHead(word, 4) == 4 ? LoadInt32(word) : 0;
}

// Renames the count from .ulk to .lck (or makes it there when there is none), changes it, and
// renames it back. A reader entering keeps a shared hold of it in *hold. kReset (a writer's)
// sets it to 0, and a count forced after the waits is reset to the caller's own part, unless
// readers inside still hold it.
bool ChangeReaderCount(LockWait& wait, Errors& errors, const FileLockNames& n, CountChange change,
                       std::unique_ptr<ByteRangeLock>* hold) {
  const bool writer = change == CountChange::kReset;
  auto file = std::make_unique<ByteRangeLock>();
  bool forced = writer;
  bool fresh = false;  // made here, beside a count that may stand at rest after all
  int unnamed = 0, odd = 0;
  long long seen = -1;
  std::int64_t since = 0;  // when the changing count was first seen with the stamp it has
  for (;;) {
    if (RenameNoReplace(n.ulk, n.lck)) {
      if (file->OpenExisting(n.lck)) break;
      RenameNoReplace(n.lck, n.ulk);
      if (!IsNameOfNoFile(n.ulk)) return LockFailure(errors, "Error (5) opening lock file %s", n.lck);
    }
    if (const std::string* in_way = NoFileAmong({&n.lck, &n.ulk})) {
      if (!OutlastNoFile(wait, errors, *in_way, &odd, kCountStale)) return false;
      continue;
    }
    const bool at_rest = IsRegularFile(n.ulk), changing = IsRegularFile(n.lck);
    if (!at_rest && !changing) {
      // No count yet. It is made under the changing name, so that it never takes the place of
      // one that another reader is changing.
      const NewFileResult made = WriteNewFile(n.lck, "");
      fresh = made == NewFileResult::kWritten;
      if (fresh && file->OpenExisting(n.lck)) break;
      if (made != NewFileResult::kExists)
        return LockFailure(errors, writer ? "Error (10) opening lock file %s" : "Error (3) opening lock file %s",
                           n.ulk);
      continue;
    }
    if (!changing) {
      // Another process changed it in between, unless renames fail here.
      if (++unnamed > kCountStale) return LockFailure(errors, "Error (5) renaming lock file to %s", n.lck);
      continue;
    }
    // Another process is changing it, or one that ended while it did left it so.
    const long long stamp = ModificationStamp(n.lck);
    if (stamp != seen) {
      seen = stamp;
      since = wait.Waited();
    } else if (wait.Waited() - since >= kCountStale) {
      // Beside a count at rest, it is one that a reader which found none made and never put back.
      if (at_rest) RemoveFile(n.lck);
      else RenameNoReplace(n.lck, n.ulk);
      forced = true;
      seen = -1;
      continue;
    }
    if (wait.Over())
      return LockFailure(errors, writer ? "DB write lock %s timed out." : "DB read lock %s timed out.", n.lck);
    wait.Step();
  }
  std::int32_t count = CountIn(*file);
  if (forced && !ByteRangeLock::IsLockedByOther(n.lck)) count = 0;
  if (change == CountChange::kEnter) count = std::max(count, 0) + 1;
  if (change == CountChange::kLeave) count = std::max(count - 1, 0);
  char word[4];
  StoreInt32(word, count);
  if (!file->WriteHead(word, 4)) {
    RenameNoReplace(n.lck, n.ulk);
    return LockFailure(errors, writer ? "Error (10) writing lock file %s" : "Error (6) writing lock file %s", n.lck);
  }
  // A writer waiting for the readers to leave holds the range for a moment each time they have:
  // an entering reader waits for that moment to pass rather than come in without its hold.
  if (change == CountChange::kEnter && (file->TryLockOpenFileShared() || wait.Hold(*file, true, kNoWake)))
    *hold = std::move(file);
  if (RenameNoReplace(n.lck, n.ulk)) return true;
  if (!IsRegularFile(n.ulk)) return LockFailure(errors, "Error (6) renaming lock file to %s", n.ulk);
  // This count was made while another stood at rest (its maker found neither name between two
  // renames): the one at rest takes this one's readers in. No other process changes it while
  // .lck is there.
  auto rest = std::make_unique<ByteRangeLock>();
  if (!rest->OpenExisting(n.ulk)) return LockFailure(errors, "Error (6) renaming lock file to %s", n.ulk);
  // A leave counted in a fresh count took nothing off: it is taken off the one at rest.
  const std::int32_t left = fresh && change == CountChange::kLeave ? 1 : 0;
  StoreInt32(word, std::max(std::max(CountIn(*rest), 0) + count - left, 0));
  if (!rest->WriteHead(word, 4)) return LockFailure(errors, "Error (6) writing lock file %s", n.ulk);
  if (change == CountChange::kEnter && rest->TryLockOpenFileShared()) *hold = std::move(rest);
  RemoveFile(n.lck);
  return true;
}

enum class CountFound { kNone, kRead, kFailed };

// The count at rest or being changed. It moves between its names while readers change it, so a
// few rounds of looking find it unless there is none.
CountFound ReadReaderCount(Errors& errors, const FileLockNames& n, std::int32_t* count) {
  for (int round = 0; round < 3; ++round)
    for (const std::string* name : {&n.ulk, &n.lck}) {
      ByteRangeLock file;
      if (!file.OpenExisting(*name)) continue;
      *count = CountIn(file);
      return CountFound::kRead;
    }
  if (!IsRegularFile(n.ulk) && !IsRegularFile(n.lck)) return CountFound::kNone;
  if (IsRegularFile(n.ulk)) LockFailure(errors, "Error (8) opening lock file %s", n.ulk);
  else LockFailure(errors, "Error (9) opening lock file %s", n.lck);
  return CountFound::kFailed;
}

// Waits in the queue of the count file's range until the readers holding it have let go.
void AwaitReaders(LockWait& wait, const FileLockNames& n) {
  ByteRangeLock file;
  if (!file.OpenExisting(n.ulk) && !file.OpenExisting(n.lck)) return;
  if (wait.Hold(file, false, kNoWake)) file.Unlock();
}

bool waitfor_read_lock(LockWait& wait, Errors& errors, const FileLockNames& n) {
  std::int32_t last = 0;
  std::int64_t since = 0;  // when the count was first seen as it is, held by no reader
  for (bool first = true;; first = false) {
    std::int32_t count = 0;
    const CountFound found = ReadReaderCount(errors, n, &count);
    if (found == CountFound::kFailed) return false;
    if (found == CountFound::kNone || count == 0) return true;
    // A count held by live readers is theirs, however long it stays.
    const bool held = ByteRangeLock::IsLockedByOther(n.ulk) || ByteRangeLock::IsLockedByOther(n.lck);
    if (first || count != last || held) since = wait.Waited();
    last = count;
    // Forced once kCountStale looks a second apart found it unchanged.
    if (wait.Waited() - since >= kCountStale - 1) {
      if (!ChangeReaderCount(wait, errors, n, CountChange::kReset, nullptr)) return false;
      since = wait.Waited();
      continue;
    }
    if (wait.Over()) return LockFailure(errors, "DB write lock %s timed out.", n.ulk);
    if (held) AwaitReaders(wait, n);
    else if (IsRegularFile(n.lck)) wait.Step();  // a reader is changing it
    else wait.Pause(1);                          // readers that ended left it
  }
}

bool incdec_read_lock(DbLockTable& locktable, Errors& errors, const FileLockNames& n, bool incit) {
  LockWait wait(locktable, 0);
  if (!incit) {
    const bool result = ChangeReaderCount(wait, errors, n, CountChange::kLeave, nullptr);
    locktable.readers.erase(n.ulk);
    return result;
  }
  for (;;) {
    if (!waitfor_write_lock(wait, errors, n)) return false;
    std::unique_ptr<ByteRangeLock> hold;
    if (!ChangeReaderCount(wait, errors, n, CountChange::kEnter, &hold)) return false;
    if (!IsRegularFile(n.wlk)) {
      if (hold) locktable.readers[n.ulk] = std::move(hold);
      return true;
    }
    // A writer took the lock between the wait and the count, and waits for the count to reach
    // 0: this reader steps out again and waits for it.
    if (!ChangeReaderCount(wait, errors, n, CountChange::kLeave, nullptr)) return false;
  }
}

}  // namespace

void SetDbLockSleep(DbLockTable& locktable, DbLockSleep sleeper) { locktable.sleeper = sleeper; }

int HeldDbWriteLocks(const DbLockTable& locktable) { return static_cast<int>(locktable.held.size()); }

DbLockMode DbLockModeOf(std::string_view text) {
  if (EqualsIgnoreCase(text, "FILE")) return kDbLockFILE;
  if (EqualsIgnoreCase(text, "NONE")) return kDbLockNONE;
  return kDbLockLCK;
}

namespace {

bool SetLockTimeout(const Settings& settings, DbLockTable& locktable, Errors& errors,
                    std::unique_ptr<HeldWriteLock> held, DbLockHandle* lockfidx) {
  if (static_cast<int>(locktable.held.size()) >= kMaxOpenWriteLocks) {
    held->lock->Unlock();
    ErrmsgPrintf(errors, "More than %d open DB write locks.", kMaxOpenWriteLocks);
    return LogFailure(errors);
  }
  const std::int64_t now = settings.server_clock();
  held->refresh = now + kRefreshEvery;
  if (!WriteStamp(*held->lock, now + kStampAhead)) {
    held->lock->Unlock();
    return LockFailure(errors, "DB write lock %s write failed.", held->lock->path());
  }
  held->id = locktable.next_id++;
  *lockfidx = held->id;
  locktable.held.push_back(std::move(held));
  return true;
}

}  // namespace

bool db_write_lock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                   std::string_view dbname, DbLockHandle* lockfidx) {
  *lockfidx = 0;
  const DbLockMode mode = locktable.mode;
  if (mode == kDbLockNONE) return true;
  if (mode == kDbLockFILE) {
    FileLockNames names(settings, files, dbname);
    auto held = std::make_unique<HeldWriteLock>();
    LockWait wait(locktable, 0);
    if (!get_write_lock(wait, errors, names, &held->lock)) return false;
    if (!waitfor_read_lock(wait, errors, names)) {
      // Not taken after all: the next writer has it at once, not after a takeover.
      release_write_lock(errors, names, std::move(held->lock));
      return false;
    }
    held->file_mode = true;
    held->id = locktable.next_id++;
    *lockfidx = held->id;
    locktable.held.push_back(std::move(held));
    return true;
  }
  // The lock file kept open from the last write lock of this database, when it is free and
  // still the file of that name.
  const std::string key = KeptFileKey(settings, files, dbname);
  auto kept = key.empty() ? locktable.kept.end() : locktable.kept.find(key);
  if (kept != locktable.kept.end() && kept->second && kept->second->TryLockOpenFile()) {
    auto held = std::make_unique<HeldWriteLock>();
    held->lock = std::move(kept->second);
    held->kept = key;
    return SetLockTimeout(settings, locktable, errors, std::move(held), lockfidx);
  }
  const std::string path = DbFileName(settings, files, dbname, "lck", 1);
  LockWait wait(locktable, kLockTries);
  int tries = 0;
  while (tries < kLockTries) {
    auto held = std::make_unique<HeldWriteLock>();
    held->lock = std::make_unique<ByteRangeLock>();
    if (KeepableName(settings, path)) held->kept = key;
    if (path.empty() || !held->lock->Open(path)) return LockFailure(errors, "Can't open DB lockfile %s", path);
    for (;;) {
      ++tries;
      // Pending while it waits, so that no new reader comes in; one that another waiting writer
      // holds serves as well.
      held->lock->TryLockPending(false);
      if (held->lock->TryLock()) {
        held->lock->UnlockPending();
        return SetLockTimeout(settings, locktable, errors, std::move(held), lockfidx);
      }
      // The name leads to something no lock can be taken on (it was replaced).
      if (!held->lock->IsOpen()) return LockFailure(errors, "Can't open DB lockfile %s", path);
      // A stale stamp of a file nobody holds any more: remove it and try again at once. One that
      // a live process holds stays (deleting it would make two holders): wait as for any holder.
      if (StaleStamp(settings, *held->lock) && !ByteRangeLock::IsLockedByOther(path)) {
        held->lock->Close();
        RemoveFreeLockFile(path);
        break;
      }
      if (tries >= kLockTries || wait.Over()) return LockFailure(errors, "DB write lock %s timed out.", path);
      // In the queue for the range until the holder lets go.
      if (wait.Hold(*held->lock, false, kNoWake)) {
        held->lock->UnlockPending();
        return SetLockTimeout(settings, locktable, errors, std::move(held), lockfidx);
      }
    }
  }
  return LockFailure(errors, "DB write lock %s timed out.", path);
}

void db_write_unlock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                     DbLockHandle* lockfidx, std::string_view dbname) {
  for (auto it = locktable.held.begin(); it != locktable.held.end(); ++it) {
    if ((*it)->id != *lockfidx) continue;
    if ((*it)->file_mode) {
      release_write_lock(errors, FileLockNames(settings, files, dbname), std::move((*it)->lock));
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

bool db_read_lock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                  std::string_view dbname) {
  const DbLockMode mode = locktable.mode;
  if (mode == kDbLockNONE) return true;
  if (mode == kDbLockFILE) return incdec_read_lock(locktable, errors, FileLockNames(settings, files, dbname), true);
  // A reader holds a shared range of the lock file until db_read_unlock, so that no writer
  // starts under it. The file kept open from an earlier lock of the database serves, when it is
  // still the file of that name.
  const std::string key = KeptFileKey(settings, files, dbname);
  std::string holder = key;
  std::unique_ptr<ByteRangeLock> lock;
  auto kept = key.empty() ? locktable.kept.end() : locktable.kept.find(key);
  if (kept != locktable.kept.end() && kept->second) {
    lock = std::move(kept->second);
    locktable.kept.erase(kept);
  } else {
    const std::string path = DbFileName(settings, files, dbname, "lck", 1);
    lock = std::make_unique<ByteRangeLock>();
    if (path.empty() || !lock->Open(path)) return LockFailure(errors, "Can't open DB lockfile %s", path);
    if (key.empty() || !KeepableName(settings, path)) holder = path;
  }
  const std::string path = lock->path();
  LockWait wait(locktable, kLockTries);
  bool stale_before = false;
  // Once a writer has had the lock since this reader came, the reader no longer gives way to
  // waiting writers: a stream of them would keep it out for ever.
  bool writer_went = false;
  for (int tries = 1;; ++tries) {
    // Not while a writer waits: the pending byte is shared for the moment of taking the range.
    if (writer_went || lock->TryLockPending(true)) {
      const bool held = lock->TryLockShared();
      if (!writer_went) lock->UnlockPending();
      if (held) {
        locktable.readers[holder] = std::move(lock);
        return true;
      }
    }
    // The name leads to something no lock can be taken on (it was replaced): no wait changes that.
    if (!lock->IsOpen()) return LockFailure(errors, "Can't open DB lockfile %s", path);
    const bool writing = ByteRangeLock::IsWriteLockedByOther(path);
    writer_went = writer_went || writing;
    // A writer that holds the lock with a stale stamp at two checks in a row (a fresh holder
    // writes its stamp just after taking the lock) is taken for one that hangs: the reader goes
    // on without it. A waiting writer's or the readers' is no writer's.
    const bool stale = writing && StaleStamp(settings, *lock);
    if (stale && stale_before) return true;
    stale_before = stale;
    if (tries >= kLockTries || wait.Over()) return LockFailure(errors, "DB read lock %s timed out.", path);
    if (!writer_went) {
      // A writer waits for the range: it goes first.
      wait.SharePending(*lock);
      lock->UnlockPending();
    } else if (wait.Hold(*lock, true, writing ? StampWake(settings, *lock) : kNoWake)) {
      // A stream of writers leaves the range free only between two of their built-ins: the
      // reader is in the queue with them.
      locktable.readers[holder] = std::move(lock);
      return true;
    }
  }
}

bool db_read_unlock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname) {
  const DbLockMode mode = locktable.mode;
  if (mode == kDbLockFILE) return incdec_read_lock(locktable, errors, FileLockNames(settings, files, dbname), false);
  if (mode == kDbLockNONE) return true;
  std::string key = KeptFileKey(settings, files, dbname);
  auto held = key.empty() ? locktable.readers.end() : locktable.readers.find(key);
  if (held == locktable.readers.end()) {
    // Held under its path: a name the kept files do not keep.
    key.clear();
    held = locktable.readers.find(DbFileName(settings, files, dbname, "lck", 1));
  }
  if (held == locktable.readers.end()) return true;
  std::unique_ptr<ByteRangeLock> lock = std::move(held->second);
  locktable.readers.erase(held);
  lock->Unlock();
  // Kept open, unlocked, for the next lock of the database.
  if (!key.empty()) {
    if (locktable.kept.size() >= kMaxKeptFiles && !locktable.kept.count(key)) locktable.kept.clear();
    locktable.kept[key] = std::move(lock);
  }
  return true;
}

void db_delete_lock(const Settings& settings, Files& files, const DbLockTable& locktable, std::string_view dbname) {
  if (locktable.mode != kDbLockLCK) return;
  const std::string path = DbFileName(settings, files, dbname, "lck", 1);
  if (!path.empty()) RemoveFreeLockFile(path);
}

void UpdateWriteLock(const Settings& settings, DbLockTable& locktable) {
  const std::int64_t now = settings.server_clock();
  for (auto& held : locktable.held) {
    // A FILE-mode lock has no stamp: its byte range shows its holder alive.
    if (held->file_mode || now <= held->refresh) continue;
    held->refresh = now + kRefreshEvery;
    WriteStamp(*held->lock, now + kStampAhead);
  }
}
