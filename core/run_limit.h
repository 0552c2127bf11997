// The bound on a page run's time. The engine's watch raises kRunTimeOver once the bound has
// passed; the language checks between tokens and ends the run, saving nothing.
#pragma once

#include <atomic>

struct Output;

// Why the run must end, one bit a reason, in one flag so that the check between tokens is a
// single load. Written by the watch and the termination signal's handler, so it stays outside
// the run.
extern std::atomic<unsigned char> run_stop;
// The bound has passed.
constexpr unsigned char kRunTimeOver = 1;
// The web server ends the request (its client has gone): the run ends without a word.
constexpr unsigned char kRunTerminated = 2;

struct RunLimit {
  int run_limit_seconds = 60;  // the bound the watch was set to
};

// The Problem Report "Page run exceeded %d seconds", or for a terminated request the end alone,
// with the locks released.
[[noreturn]] void EndOverlongRun(const RunLimit& limit, Output& output);

inline void CheckRunLimit(const RunLimit& limit, Output& output) {
  if (run_stop.load(std::memory_order_relaxed)) EndOverlongRun(limit, output);
}
