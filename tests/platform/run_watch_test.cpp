// The run watch across a fork: a process copied while its watch thread is starting must still run.
#include "platform/run_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_run.h"

namespace {

// The exit code of `pid`, or -1 when it has not ended within `seconds` (it is then killed).
int WaitBounded(pid_t pid, int seconds) {
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Each round is a fresh process that starts the watch and forks at once; the grandchild then
// allocates, which hangs for good when the fork copied a lock that the starting thread held.
TEST(RunWatch, AForkJustAfterTheWatchStartsLeavesARunnableChild) {
  TempDir dir;
  for (int round = 0; round < 100; ++round) {
    pid_t child = ::fork();
    if (child == 0) {
      int fd = ::open((dir / "held").c_str(), O_CREAT | O_RDWR, 0600);
      KeepFresh(fd, FreshForm::kModified);
      pid_t grandchild = ::fork();
      if (grandchild == 0) {
        for (int i = 0; i < 20000; ++i) delete new std::string(static_cast<std::size_t>(40 + i % 4000), 'x');
        KeepFresh(fd, FreshForm::kModified);
        ::_exit(0);
      }
      ::_exit(WaitBounded(grandchild, 60) == 0 ? 0 : 1);
    }
    ASSERT_EQ(WaitBounded(child, 120), 0) << "round " << round << ": the forked copy never finished";
  }
}

}  // namespace
