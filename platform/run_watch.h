// A background watch over a run: it keeps the lock files the run holds fresh, so that a waiter
// can tell a live holder from a dead one, and raises a flag once the run's time is up.
#pragma once

#include <atomic>
#include <chrono>

// How a held lock file shows that its holder lives.
enum class FreshForm {
  kTime32,    // bytes 0-3: the current time, seconds since 1970, signed 32-bit, least significant first
  kModified,  // the file's modification time
};

// Every held file is refreshed when this much time has passed since it was last written.
constexpr std::chrono::seconds kFreshInterval{5};

// Starts keeping `fd` fresh; `fd` was written just now.
void KeepFresh(int fd, FreshForm form);
// Stops it; once this returns the watch no longer uses `fd`, and the caller may close it.
void StopKeepingFresh(int fd);

// From `seconds` on from now, `*over` is set; when the run is still going `grace` later,
// `overdue` is called from the watch (it must end the process). 0 seconds clears the deadline.
void SetRunDeadline(long seconds, std::atomic<bool>* over, std::chrono::seconds grace, void (*overdue)());

// A termination signal (what the web server sends once the client has gone) sets `*terminated`
// at once; when the process still runs a second later, `end` is called from the watch (it must
// end the process).
void EndOnTermination(std::atomic<bool>* terminated, void (*end)());

// The four bytes of a time in the kTime32 form.
void Time32Bytes(long t, unsigned char out[4]);
