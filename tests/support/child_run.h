// Test helpers: a temporary directory, and running code that ends the process in a child
// whose standard output and exit code are caught.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/karvis-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until `fd` has something to read (or its writer has ended), up to `seconds`: a child's
// first sign of progress, however slowly a loaded machine brings it.
inline bool WaitForData(int fd, int seconds = 120) {
  pollfd p{fd, POLLIN, 0};
  for (int waited = 0; waited < seconds * 10; ++waited) {
    int ready = ::poll(&p, 1, 100);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

struct ChildResult {
  std::string out;
  int exit_code = -1;  // -1 when the child did not exit normally
};

// Reads the child's output from `out` to its end, closes it, and waits for the child.
inline ChildResult CollectChild(pid_t pid, int out) {
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out, buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Runs `body` in a child process; a body that returns exits with 99.
inline ChildResult RunInChild(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    body();
    std::fflush(stdout);
    ::_exit(99);
  }
  ::close(fds[1]);
  return CollectChild(pid, fds[0]);
}
