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

// One bit of a flag that holds several reasons, so that a reader tests them all with one load.
// Raising it is a lock-free or, safe in a signal handler.
struct FlagBit {
  std::atomic<unsigned char>* flags = nullptr;
  unsigned char bit = 0;
  void Raise() const { flags->fetch_or(bit); }
  bool Raised() const { return (flags->load() & bit) != 0; }
};
static_assert(std::atomic<unsigned char>::is_always_lock_free);

// From `seconds` on from now, `over` is raised; when the run is still going `grace` later,
// `overdue` is called from the watch (it must end the process). 0 seconds clears the deadline.
void SetRunDeadline(long seconds, FlagBit over, std::chrono::seconds grace, void (*overdue)());
// The time `over` is raised at; false when no deadline is set (a command-line run).
bool RunDeadline(std::chrono::steady_clock::time_point* when);

// A termination signal (what the web server sends once the client has gone) raises `terminated`
// at once; when the process still runs a second later, `end` is called from the watch (it must
// end the process).
void EndOnTermination(FlagBit terminated, void (*end)());

// The four bytes of a time in the kTime32 form, and the time they hold.
void Time32Bytes(long t, unsigned char out[4]);
long TimeFromTime32Bytes(const unsigned char in[4]);

// A held file's time (either form) older than this, or later than now, means its holder died.
constexpr long kStaleSeconds = 10;
bool IsStaleTime(long t, long now);
