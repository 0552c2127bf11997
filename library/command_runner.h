// Running an outside command line through spawn, the process runner installed beside the
// engine, and the platform query of the KARVISSERVER built-in. No built-in runs commands in
// this build (the command path answers "DISABLED"); the runner is spawn's counterpart.
#pragma once

#include <string>
#include <string_view>

struct Data;
struct Settings;

// Runs `programname` (after SystemDirectory and '/' when `usesystemdir` is not 0) through
// spawn, with `tempfile` (the session's temporary file) as spawn's argument file, and answers
// what the command wrote as a one-cell text, or "ERROR" when spawn could not be started, ran
// longer than `timeout_seconds` or left no output file.
Data* RunSystemProgram(const Settings& settings, const std::string& tempfile, std::string_view programname,
                       int usesystemdir, int timeout_seconds = 60);

// KARVISSERVER: the server platform's name.
Data* f_karvisserver();
