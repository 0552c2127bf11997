// The bound on a page run's time. The engine's watch raises `run_time_over` once the bound has
// passed; the language checks it between tokens and ends the run, saving nothing.
#pragma once

#include <atomic>

struct Output;

// Written by the watch and the termination signal's handler, so they stay outside the run.
extern std::atomic<bool> run_time_over;
// Set when the web server ends the request (its client has gone): the run ends without a word.
extern std::atomic<bool> run_terminated;

struct RunLimit {
  int run_limit_seconds = 60;  // the bound the watch was set to
};

// The Problem Report "Page run exceeded %d seconds", or for a terminated request the end alone,
// with the locks released.
[[noreturn]] void EndOverlongRun(const RunLimit& limit, Output& output);

inline void CheckRunLimit(const RunLimit& limit, Output& output) {
  if (run_time_over.load(std::memory_order_relaxed) || run_terminated.load(std::memory_order_relaxed))
    EndOverlongRun(limit, output);
}
