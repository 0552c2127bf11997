// Database locks between concurrent requests: a byte-range lock on <db>.lck with an expiry
// stamp (LCK), lock files renamed between names (FILE), or none (NONE).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_lock.h"

struct Errors;
struct Files;
struct Settings;

enum DbLockMode { kDbLockLCK = 0, kDbLockFILE = 1, kDbLockNONE = 2 };

constexpr int kMaxOpenWriteLocks = 20;
constexpr int kLockTries = 180;

// The mode a KARVIS.DBLOCKTYPE text names: "FILE" or "NONE" (any case), anything else LCK. Linux
// has the byte-range locks the LCK mode needs, so the platform never forces NONE.
DbLockMode DbLockModeOf(std::string_view text);

// The caller's handle of one held write lock (0: none).
using DbLockHandle = int;

// Tests replace the locks' waits with this, each call standing for one second of waiting, the
// lock looking once between two (nullptr: the real waits, which queue on the lock).
using DbLockSleep = void (*)();

struct HeldWriteLock {
  DbLockHandle id = 0;
  std::unique_ptr<ByteRangeLock> lock;  // the lock file held (FILE mode: the one named .wlk)
  std::string kept;                     // LCK mode: the key it stays open under once unlocked (empty: closed)
  bool file_mode = false;               // FILE mode: `lock` is the held write-lock file
  std::int64_t refresh = 0;
};

struct DbLockTable {
  std::vector<std::unique_ptr<HeldWriteLock>> held;
  // Readers inside a database hold a shared range: in FILE mode of its count file (by its
  // name), so that a writer can tell a count of live readers from one left by crashed ones; in
  // LCK mode of its lock file (by the database key, or by its name where none is kept), so that
  // no writer starts under them.
  std::map<std::string, std::unique_ptr<ByteRangeLock>> readers;
  // LCK mode: lock files open between locks, by database key; empty while a write lock is held.
  std::map<std::string, std::unique_ptr<ByteRangeLock>> kept;
  // The names under which a writer that died leaves work, by database key: each lock looks
  // there again, the names are resolved once.
  std::map<std::string, std::vector<std::string>> left_work_names;
  DbLockHandle next_id = 1;
  DbLockSleep sleeper = nullptr;
  // How the locks are taken; the language sets it from KARVIS.DBLOCKTYPE as a built-in enters.
  DbLockMode mode = kDbLockLCK;
};

// False with the message in errors (also logged to db.txt); an unlock that fails leaves its
// message there too.
bool db_write_lock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                   std::string_view dbname, DbLockHandle* lockfidx);
void db_write_unlock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                     DbLockHandle* lockfidx, std::string_view dbname);
bool db_read_lock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                  std::string_view dbname);
bool db_read_unlock(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname);
// LCK mode: removes <db>.lck unless some process holds it.
void db_delete_lock(const Settings& settings, Files& files, const DbLockTable& locktable, std::string_view dbname);
// Rewrites the stamps of the held write locks that are due (every 10 seconds at most).
void UpdateWriteLock(const Settings& settings, DbLockTable& locktable);

// Replaces the locks' waits (nullptr restores the real ones).
void SetDbLockSleep(DbLockTable& locktable, DbLockSleep sleeper);
// Held write locks of this process (LCK and FILE mode).
int HeldDbWriteLocks(const DbLockTable& locktable);
// Whether this process may write a database: it holds a write lock, or the locks are off.
inline bool MayWriteDatabases(const DbLockTable& locktable) {
  return locktable.mode == kDbLockNONE || !locktable.held.empty();
}
