// Runs the real engine binary (KARVIS_ENGINE_PATH, set by the build) on a page of a scratch
// installation as a command-line run, and kills it at a chosen moment or at a chosen call.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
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
  // The leak check stops the threads with ptrace, which the tracer of a traced run holds.
  char asan[] = "ASAN_OPTIONS=detect_leaks=0";
  char* envp[] = {asan, nullptr};
  if (wrapper.empty()) ::execve(program.c_str(), argv.data(), envp);
  else ::execvpe(argv[0], argv.data(), envp);
  ::_exit(127);
}

struct TracedRun {
  std::string out;        // the page's output
  std::string log;        // strace's log of the calls
  bool killed = false;    // the run ended on SIGKILL
  bool injected = false;  // the tampering came
};

// A whole run of `karvis page` in `dir` under strace, which logs the calls of `calls` (a
// comma-separated list) that touch one of `paths`, descriptors named by their files, and with
// a non-empty `inject` ("rename:signal=KILL:when=3", "write:error=ENOSPC:when=2") tampers with
// them; strace counts each call apart.
inline TracedRun RunEngineTraced(const std::string& dir, const std::string& page, const std::string& calls,
                                 const std::string& inject, const std::vector<std::string>& paths) {
  const std::string log = dir + ".strace";
  // -y: each descriptor is shown with the file it has open.
  std::vector<std::string> strace{"strace", "-f", "-y", "-o", log, "-e", "trace=" + calls};
  if (!inject.empty()) strace.insert(strace.end(), {"-e", "inject=" + inject});
  for (const std::string& path : paths) strace.insert(strace.end(), {"-P", path});
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = StartEngine(dir, page, fds[1], "", strace);
  ::close(fds[1]);
  TracedRun run;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.log = ReadBytes(log);
  ::unlink(log.c_str());
  // strace ends as its tracee did.
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.injected = run.killed || run.log.find("(INJECTED)") != std::string::npos;
  return run;
}

// How many times each call appears in a strace log ("<pid> <call>(...").
inline std::map<std::string, int> CountCalls(const std::string& log) {
  std::map<std::string, int> counts;
  std::size_t at = 0;
  for (std::size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = log.substr(at, nl - at);
    const std::size_t space = line.find(' '), paren = line.find('(');
    if (space == std::string::npos || paren == std::string::npos || paren < space) continue;
    const std::size_t name = line.find_first_not_of(' ', space);
    const std::string call = line.substr(name, paren - name);
    if (!call.empty() && call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
      ++counts[call];
  }
  return counts;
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
