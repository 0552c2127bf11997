#include "library/command_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "core/data.h"
#include "core/memory.h"
#include "core/session_globals.h"
#include "settings/config.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

// A stand-in for spawn that keeps its argument-file contract: it runs the command line the file
// holds and leaves the command's standard output followed by a 0 byte in the same file.
constexpr const char* kSpawnDouble =
    "#!/bin/sh\n"
    "[ \"$2\" = \"$(cat \"$1\")\" ] || { printf ERROR > \"$1\"; exit 0; }\n"
    "sh -c \"$2\" > \"$1.out\" 2>/dev/null\n"
    "printf '\\000' >> \"$1.out\"\n"
    "mv \"$1.out\" \"$1\"\n";

class CommandRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_config.pathcgi = tree_.root();
    engine_config.systemdirectory = tree_.Path("tools");
    tempfile = tree_.Path("7.temp");
    tree_.Write("spawn", kSpawnDouble);
    ::chmod(tree_.Path("spawn").c_str(), 0755);
    tree_.MakeDir("tools");
    tree_.Write("tools/hello", "#!/bin/sh\necho \"hello $1\"\n");
    ::chmod(tree_.Path("tools/hello").c_str(), 0755);
  }
  void TearDown() override { SetAllocationBound(kDefaultAllocationBound); }

  std::string Run(const std::string& command, int usesystemdir = 0, int timeout = 10) {
    Data* d = RunSystemProgram(command, usesystemdir, timeout);
    std::string out = d->first();
    DataFree(d, "test");
    return out;
  }

  TempTree tree_;
};

TEST_F(CommandRunner, CatchesACommandsOutputThroughSpawn) {
  EXPECT_EQ(Run("printf 'a b\\nc'"), "a b\nc");
  EXPECT_EQ(Run("hello world", 1), "hello world\n");
  EXPECT_EQ(Run("true"), "");
  EXPECT_FALSE(tree_.Exists("7.temp"));
}

TEST_F(CommandRunner, AnswersErrorWhenSpawnIsMissingOrTheCommandNeverEnds) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("sleep 30", 0, 1), "ERROR");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::remove(tree_.Path("spawn").c_str());
  EXPECT_EQ(Run("echo x"), "ERROR");
}

TEST_F(CommandRunner, OutputBeyondTheAllocationBoundEndsTheRun) {
  SetAllocationBound(100000);
  EXPECT_FATAL(Run("head -c 200000 /dev/zero | tr '\\0' x"), "Cannot malloc RunSystemProgram");
}

}  // namespace
