// The bound on a page run's time. The engine's watch raises `run_time_over` once the bound has
// passed; the language checks it between tokens and ends the run, saving nothing.
#pragma once

#include <atomic>

extern std::atomic<bool> run_time_over;
// Set when the web server ends the request (its client has gone): the run ends without a word.
extern std::atomic<bool> run_terminated;
extern int run_limit_seconds;

// The Problem Report "Page run exceeded %d seconds", or for a terminated request the end alone,
// with the locks released.
[[noreturn]] void EndOverlongRun();

inline void CheckRunLimit() {
  if (run_time_over.load(std::memory_order_relaxed) || run_terminated.load(std::memory_order_relaxed))
    EndOverlongRun();
}
