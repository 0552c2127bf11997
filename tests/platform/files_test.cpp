#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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
