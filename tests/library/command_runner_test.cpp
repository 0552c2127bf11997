/*
 * Runs real commands through RunSystemProgram and the separate spawn program, and checks the text
 * that comes back. Each test gets a temporary tree holding spawn, a tools directory and the path
 * of the output file. A failed run is reported as the text ERROR, while output over the allocation
 * bound ends the process.
 */
#include "library/command_runner.h"
#include "language/run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/data.h"
#include "core/memory.h"
#include "platform/signals.h"
#include "settings/config.h"
#include "tests/support/child_run.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

class CommandRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentRun().settings.config.pathcgi = tree_.root();
    CurrentRun().settings.config.systemdirectory = tree_.Path("tools");
    // The real spawn of this build, installed beside the engine as the installer does.
    std::filesystem::copy_file(KARVIS_SPAWN_PATH, tree_.Path("spawn"));
    tree_.MakeDir("tools");
    // Prints its first argument, so a result shows both that the tools directory was searched and
    // that the argument arrived.
    tree_.Write("tools/hello", "#!/bin/sh\necho \"hello $1\"\n");
    ::chmod(tree_.Path("tools/hello").c_str(), 0755);
  }
  // One test lowers the bound for the whole process, so it is put back after each test.
  void TearDown() override { SetAllocationBound(kDefaultAllocationBound); }

  std::string Run(const std::string& command, int usesystemdir = 0, int timeout = 10) {
    Data* d = RunSystemProgram(CurrentRun().settings, tree_.Path("7.temp"), command, usesystemdir, timeout);
    // The text is copied out before the Data is freed.
    std::string out = d->first();
    DataFree(d);
    return out;
  }

  TempTree tree_;
};

// Runs of spaces between arguments collapse, and the output file is gone once the result has been
// returned.
TEST_F(CommandRunner, CatchesACommandsOutputThroughSpawn) {
  EXPECT_EQ(Run("echo a   b"), "a b\n");
  EXPECT_EQ(Run("hello world", 1), "hello world\n");
  EXPECT_EQ(Run("true"), "");
  EXPECT_FALSE(tree_.Exists("7.temp"));
}

TEST_F(CommandRunner, AnswersErrorWhenSpawnIsMissingOrTheCommandNeverEnds) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("sleep 30", 0, 1), "ERROR");
  // The limit lies between the one-second timeout and the 30 seconds of the sleep, which leaves
  // room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));  // before the command's end
  std::remove(tree_.Path("spawn").c_str());
  EXPECT_EQ(Run("echo x"), "ERROR");
}

TEST_F(CommandRunner, OutputBeyondTheAllocationBoundEndsTheRun) {
  SetAllocationBound(100000);
  EXPECT_FATAL(Run("head -c 200000 /dev/urandom"), "Cannot malloc RunSystemProgram");
}

TEST_F(CommandRunner, ACommandGetsTheSignalsTheEngineIgnoresAtTheirDefaultAction) {
  // The signal settings are changed in a child, so the test process keeps its own.
  ChildResult r = RunInChild([&] {
    IgnoreBrokenPipe();
    IgnoreFileSizeLimit();
    std::printf("%s", Run("grep SigIgn /proc/self/status").c_str());
  });
  ASSERT_EQ(r.out.rfind("SigIgn:", 0), 0u) << r.out;
  // The line holds a hexadecimal mask in which signal n is bit n - 1; SIGPIPE, 13, is 0x1000. The
  // assertion above guarantees the seven characters skipped here.
  const unsigned long long ignored = std::stoull(r.out.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << r.out;
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << r.out;
}

}  // namespace
