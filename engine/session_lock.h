// The session lock (.opn renamed to .lck, holding the holder's start time) and the history lock
// (.c renamed to .d).
#pragma once

#include <chrono>

extern int histislocked;
extern long lastlocktime;

// How often a waiting run tries again; the waits and stale ages are counted in seconds all the same.
constexpr std::chrono::milliseconds kLockPollInterval{10};

void loclck();
void WriteTimeToLockFile();
void UnlockSession();  // releases the session lock; installed as the unlock hook of the output
void LockHist();
void UnlockHist();
// Installs UnlockSession as what every exit path calls to release the session lock.
void InstallSessionUnlock();
