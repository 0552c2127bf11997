// Runs the real engine binary (KARVIS_ENGINE_PATH, set by the build) on a page of a scratch
// installation as a command-line run, and kills it at a chosen moment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child_run.h"

// Starts `karvis page [conf]` in `dir`; its output goes to `out` (a descriptor, or /dev/null when
// -1). `conf` names a configuration file (none: the command line's defaults). With a `wrapper`
// (a program found on PATH and its arguments, e.g. strace), that program runs the engine.
inline pid_t StartEngine(const std::string& dir, const std::string& page, int out = -1, const std::string& conf = "",
                         const std::vector<std::string>& wrapper = {}) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (out < 0) out = ::open("/dev/null", O_WRONLY);
  ::dup2(out, 1);
  if (::chdir(dir.c_str()) != 0) ::_exit(127);
  std::string program = KARVIS_ENGINE_PATH;
  std::vector<std::string> words = wrapper;
  words.push_back(program);
  words.push_back(page);
  if (!conf.empty()) words.push_back(conf);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char asan[] = "ASAN_OPTIONS=detect_leaks=0";
  char* envp[] = {asan, nullptr};
  if (wrapper.empty()) ::execve(program.c_str(), argv.data(), envp);
  else ::execvpe(argv[0], argv.data(), envp);
  ::_exit(127);
}

// A whole run: its output and exit code.
inline ChildResult RunEngine(const std::string& dir, const std::string& page, const std::string& conf = "",
                             const std::vector<std::string>& wrapper = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = StartEngine(dir, page, fds[1], conf, wrapper);
  ::close(fds[1]);
  return CollectChild(pid, fds[0]);
}

// A run killed with SIGKILL `micros` after the file `started` has some content (the page's
// first sign of work; a loaded machine only delays it), or ended by itself before that.
inline void RunEngineKilledDuring(const std::string& dir, const std::string& page, const std::string& started,
                                  useconds_t micros) {
  pid_t pid = StartEngine(dir, page);
  for (int waited = 0; waited < 60000; ++waited) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;  // ended by itself
    struct stat st {};
    if (::stat(started.c_str(), &st) == 0 && st.st_size > 0) break;
    ::usleep(1000);
  }
  ::usleep(micros);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The complete lines of a file a killed run appended to, split at commas, quotes removed (a
// line cut off by the kill is not among them).
inline std::vector<std::vector<std::string>> CompleteCsvLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::vector<std::string> cells(1);
    for (char c : text.substr(at, nl - at)) {
      if (c == ',') cells.emplace_back();
      else if (c != '"') cells.back() += c;
    }
    lines.push_back(std::move(cells));
  }
  return lines;
}
