#include "engine/session_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine_state.h"
#include "language/run.h"
#include "tests/support/temp_tree.h"

namespace {

// The session locks of the test's fresh run.
EngineSessionLock& Lock() { return CurrentRun().engine->lock; }

std::string LockTime(std::int64_t t) {
  auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

void UseSession(const TempTree& tree, const std::string& number) {
  Session& session = CurrentRun().session;
  RunErrors().doing_command_line = false;
  session.pathsys = tree.root();
  session.uid = number;
  session.BuildSessionFileNames();
}

int WaitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(SessionLock, ConcurrentRunsOfOneSessionLoseNoUpdate) {
  TempTree tree;
  tree.Write("1.opn", "");
  tree.Write("1.count", "0");
  constexpr int kRuns = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t child = fork();
    if (child == 0) {
      UseSession(tree, "1");
      for (int i = 0; i < kRuns; ++i) {
        loclck(Lock());
        int count = std::stoi(tree.Read("1.count"));
        usleep(200);
        tree.Write("1.count", std::to_string(count + 1));
        UnlockSession(Lock());
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(WaitFor(child), 0);
  EXPECT_EQ(tree.Read("1.count"), std::to_string(2 * kRuns));
  EXPECT_TRUE(tree.Exists("1.opn"));
  EXPECT_FALSE(tree.Exists("1.lck"));
}

TEST(SessionLock, TheHolderWritesItsStartTime) {
  TempTree tree;
  tree.Write("2.opn", "");
  UseSession(tree, "2");
  std::int64_t before = std::time(nullptr);
  loclck(Lock());
  std::string held = tree.Read("2.lck");
  EXPECT_TRUE(held == LockTime(before) || held == LockTime(before + 1));
  EXPECT_FALSE(tree.Exists("2.opn"));
  UnlockSession(Lock());
  EXPECT_TRUE(tree.Exists("2.opn"));
}

// A crashed first run leaves "0"; a lock dated ahead of the clock is no live holder either.
TEST(SessionLock, AStaleLockIsBrokenAfterElevenSeconds) {
  TempTree tree;
  tree.Write("3.lck", "0");
  tree.Write("4.lck", LockTime(std::time(nullptr) + 3600));
  std::vector<pid_t> children;
  for (const char* number : {"3", "4"}) {
    pid_t child = fork();
    if (child == 0) {
      UseSession(tree, number);
      std::time_t start = std::time(nullptr);
      loclck(Lock());
      std::time_t waited = std::time(nullptr) - start;
      std::string held = tree.Read(std::string(number) + ".lck");
      bool fresh = held == LockTime(std::time(nullptr)) || held == LockTime(std::time(nullptr) - 1);
      // Not before the stale age; the upper bound only catches a wait that never ends.
      _exit(waited >= 10 && waited <= 60 && fresh ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(WaitFor(child), 0);
}

TEST(HistoryLock, RenamesTheFreeFileAndBack) {
  TempTree tree;
  tree.Write("5.c", "0");
  UseSession(tree, "5");
  LockHist(Lock());
  EXPECT_TRUE(tree.Exists("5.d"));
  EXPECT_FALSE(tree.Exists("5.c"));
  UnlockHist(Lock());
  EXPECT_EQ(tree.Read("5.c"), "0");
  EXPECT_FALSE(tree.Exists("5.d"));
}

// A run that holds a lock for longer than the stale age keeps it: the waiter takes it only once
// the holder has written its update and let go, for the session lock and the history lock alike.
TEST(SessionLock, ALiveHolderKeepsItsLocksPastTheStaleAge) {
  TempTree tree;
  tree.Write("6.opn", "");
  tree.Write("6.c", "0");
  tree.Write("6.count", "0");
  tree.Write("6.hcount", "0");
  auto run = [&](int hold_seconds) {
    UseSession(tree, "6");
    loclck(Lock());
    LockHist(Lock());
    int count = std::stoi(tree.Read("6.count"));
    int hcount = std::stoi(tree.Read("6.hcount"));
    sleep(static_cast<unsigned>(hold_seconds));
    tree.Write("6.hcount", std::to_string(hcount + 1));
    UnlockHist(Lock());
    tree.Write("6.count", std::to_string(count + 1));
    ReleaseRunLocks(Lock());
    _exit(0);
  };
  std::vector<pid_t> children;
  pid_t slow = fork();
  if (slow == 0) run(14);
  children.push_back(slow);
  // The second run starts once the first holds both locks.
  for (int waited = 0; waited < 1200 && !tree.Exists("6.d"); ++waited) usleep(100000);
  ASSERT_TRUE(tree.Exists("6.d")) << "the first run took no history lock within two minutes";
  pid_t waiting = fork();
  if (waiting == 0) run(0);
  children.push_back(waiting);
  for (pid_t child : children) EXPECT_EQ(WaitFor(child), 0);
  EXPECT_EQ(tree.Read("6.count"), "2");
  EXPECT_EQ(tree.Read("6.hcount"), "2");
  EXPECT_TRUE(tree.Exists("6.opn"));
  EXPECT_FALSE(tree.Exists("6.lck"));
  EXPECT_TRUE(tree.Exists("6.c"));
  EXPECT_FALSE(tree.Exists("6.d"));
}

// When another run has taken the lock files over (as from a holder that looked dead), the
// release leaves that run's locks alone.
TEST(SessionLock, ARunReleasesOnlyLocksStillItsOwn) {
  TempTree tree;
  tree.Write("7.opn", "");
  tree.Write("7.c", "0");
  UseSession(tree, "7");
  loclck(Lock());
  LockHist(Lock());
  ::unlink(tree.Path("7.lck").c_str());
  ::unlink(tree.Path("7.d").c_str());
  tree.Write("7.lck", LockTime(std::time(nullptr)));
  tree.Write("7.d", "");
  ReleaseRunLocks(Lock());
  EXPECT_TRUE(tree.Exists("7.lck"));
  EXPECT_FALSE(tree.Exists("7.opn"));
  EXPECT_TRUE(tree.Exists("7.d"));
  EXPECT_FALSE(tree.Exists("7.c"));
}

}  // namespace
