// Starting an outside program: an argument vector, never a shell; a clean environment; standard
// input from /dev/null; a time bound.
#pragma once

#include <string>
#include <vector>

enum class RunOutcome { kExited, kCouldNotStart, kTimedOut };

struct RunResult {
  RunOutcome outcome = RunOutcome::kCouldNotStart;
  int status = -1;  // the exit status when it exited
};

// Runs `argv[0]` with `argv` and waits; a program still running after `timeout_seconds` is
// killed. Its standard output and error go to /dev/null.
RunResult RunProgram(const std::vector<std::string>& argv, int timeout_seconds);
