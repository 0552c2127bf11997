// The session lock (.opn renamed to .lck, holding the holder's time), the history lock (.c
// renamed to .d) and the server-wide lock of the system table.
#pragma once

#include <chrono>

struct EngineSessionLock;
struct Session;

// A waiter queues on the lock its holder keeps on the held file; it tries again after this pause
// only when nobody keeps that file locked (a holder that died, or one that is taking it). The
// waits and stale ages are counted in seconds all the same.
constexpr std::chrono::milliseconds kLockPollInterval{10};

void loclck(EngineSessionLock& lock, const Session& session);
// The same wait, given up at `until`: false when the lock was not had by then.
bool LoclckUntil(EngineSessionLock& lock, const Session& session, std::chrono::steady_clock::time_point until);
// One attempt at the session lock: false while another run holds it.
bool TryLoclck(EngineSessionLock& lock, const Session& session);
void WriteTimeToLockFile(EngineSessionLock& lock, const Session& session);
void UnlockSession(EngineSessionLock& lock, const Session& session);
// Whether the session lock this run took is no longer the one on disk.
bool SessionLockLost(EngineSessionLock& lock, const Session& session);
void LockHist(EngineSessionLock& lock, const Session& session);
void UnlockHist(EngineSessionLock& lock, const Session& session);
// Server-wide lock (1) or unlock (0) of the cache subdirectory's system table.
void funl(EngineSessionLock& lock, const Session& session, int dowhat);
// A new session is born holding its lock: `myflock` created holding "0". A lock that cannot be
// made ends the run ("Can't Open Output Lock File"): the session never runs without it.
void HoldNewSessionLock(EngineSessionLock& lock, const Session& session);
// Releases every lock the run holds: the history lock, the session lock and the server-wide
// lock (the page's file locks end with the process). Every way a run ends comes through here
// (the unlock hook of the output); a run holds its locks' files open, keeps them fresh while it
// lives, and releases only a lock that is still its own.
void ReleaseRunLocks(EngineSessionLock& lock, const Session& session);
