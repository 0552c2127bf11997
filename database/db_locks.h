// Database locks between concurrent requests: a byte-range lock on <db>.lck with an expiry
// stamp (LCK), lock files renamed between names (FILE), or none (NONE).
#pragma once

#include <cstdint>
#include <string_view>

struct Variables;

enum DbLockMode { kDbLockLCK = 0, kDbLockFILE = 1, kDbLockNONE = 2 };

constexpr int kMaxOpenWriteLocks = 20;
constexpr int kLockTries = 180;

// The mode from KARVIS.DBLOCKTYPE: "FILE" 1, "NONE" 2 (any case), anything else 0. Linux has the
// byte-range locks the LCK mode needs, so the platform never forces NONE.
int DBLockType(Variables& vars);

// The caller's handle of one held write lock (0: none).
using DbLockHandle = int;

// 0, or -1 with the message in errmsg (also logged to db.txt).
int db_write_lock(Variables& vars, std::string_view dbname, DbLockHandle* lockfidx);
void db_write_unlock(DbLockHandle* lockfidx, std::string_view dbname);
int db_read_lock(Variables& vars, std::string_view dbname);
int db_read_unlock(Variables& vars, std::string_view dbname);
// LCK mode: removes <db>.lck unless some process holds it.
void db_delete_lock(Variables& vars, std::string_view dbname);
// Rewrites the stamps of the held write locks that are due (every 10 seconds at most).
void UpdateWriteLock();

// How the locks wait one second; tests replace it (nullptr restores the real sleep).
using DbLockSleep = void (*)();
void SetDbLockSleep(DbLockSleep sleeper);
// Held write locks of this process (LCK and FILE mode).
int HeldDbWriteLocks();
