#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_copy.h"
#include "platform/replacing_file.h"

namespace {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/karvis-files-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const char* name) const { return (path / name).string(); }
};

TEST(PlatformFiles, ReplacingWritesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  std::string target = dir / "a.txt";
  ASSERT_TRUE(WriteFileReplacing(target, "old"));
  ASSERT_TRUE(WriteFileReplacing(target, std::string("new\0bytes", 9)));
  std::string got;
  ASSERT_TRUE(ReadWholeFile(target, got));
  EXPECT_EQ(got, std::string("new\0bytes", 9));
  EXPECT_FALSE(std::filesystem::exists(TemporaryNameBeside(target)));
}

TEST(PlatformFiles, FailedReplacementKeepsTheOldFile) {
  TempDir dir;
  std::string target = dir / "a.txt";
  ASSERT_TRUE(WriteFileReplacing(target, "old"));
  // A directory in the temporary file's place makes the write fail.
  std::filesystem::create_directory(TemporaryNameBeside(target));
  EXPECT_FALSE(WriteFileReplacing(target, "new"));
  std::string got;
  ASSERT_TRUE(ReadWholeFile(target, got));
  EXPECT_EQ(got, "old");
}

// A process number that no process has any more: a child that has ended and been waited for.
pid_t EndedProcess() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Each way of replacing a file removes what replaces of it by processes that died left beside
// it, and nothing else: not a live process's temporary, not another file's, not a look-alike.
TEST(PlatformFiles, AReplaceRemovesTheStaleTemporariesOfItsFile) {
  using Replace = std::function<bool(const std::string& target, const std::string& source)>;
  const std::pair<const char*, Replace> replaces[] = {
      {"WriteFileReplacing", [](const std::string& target, const std::string&) { return WriteFileReplacing(target, "new"); }},
      {"CopyFileReplacing",
       [](const std::string& target, const std::string& source) { return CopyFileReplacing(source, target).ok(); }},
      {"ReplacingFile",
       [](const std::string& target, const std::string&) {
         ReplacingFile out(target);
         return out.Write("new") && out.Commit();
       }},
  };
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getppid());
  for (const auto& [what, replace] : replaces) {
    SCOPED_TRACE(what);
    TempDir dir;
    ASSERT_TRUE(WriteFileReplacing(dir / "source", "new"));
    std::string target = dir / "a.txt";
    const std::string stale = target + ".tmp" + dead;
    const std::vector<std::string> kept = {target + ".tmp" + live, dir / ("b.txt.tmp" + dead).c_str(),
                                           target + ".tmp0" + dead, target + ".tmp" + dead + "x",
                                           target + ".tmp" + dead + ".tmp" + live};
    for (const std::string& name : kept) ASSERT_TRUE(WriteFileReplacing(name, "x"));
    ASSERT_TRUE(WriteFileReplacing(stale, "half"));
    const std::string directory = target + ".tmp" + std::to_string(EndedProcess());
    std::filesystem::create_directory(directory);
    ASSERT_TRUE(replace(target, dir / "source"));
    std::string got;
    ASSERT_TRUE(ReadWholeFile(target, got));
    EXPECT_EQ(got, "new");
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(directory));
  }
}

TEST(PlatformFiles, DirectoriesAreNotFiles) {
  TempDir dir;
  std::string got;
  EXPECT_FALSE(ReadWholeFile(dir.path.string(), got));
  EXPECT_FALSE(IsRegularFile(dir.path.string()));
  EXPECT_TRUE(IsDirectory(dir.path.string()));
}

TEST(PlatformFiles, RenameNoReplaceRefusesAnExistingTarget) {
  TempDir dir;
  ASSERT_TRUE(WriteFileReplacing(dir / "a", "a"));
  ASSERT_TRUE(WriteFileReplacing(dir / "b", "b"));
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b"));
  EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c"));
  std::string got;
  ASSERT_TRUE(ReadWholeFile(dir / "b", got));
  EXPECT_EQ(got, "b");
}

}  // namespace

#include "platform/byte_lock.h"

namespace {

TEST(PlatformLocks, SecondLockOfOneFileConflictsEvenInOneProcess) {
  TempDir dir;
  std::string path = dir / "server.sys0.opn";
  ByteRangeLock first, second;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(second.Open(path));
  EXPECT_TRUE(first.TryLock());
  EXPECT_FALSE(second.TryLock());
  EXPECT_TRUE(ByteRangeLock::IsLockedByOther(path));
  first.Unlock();
  EXPECT_TRUE(second.TryLock());
}

}  // namespace
