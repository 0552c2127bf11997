/*
 * The file helpers run against real files in a directory that each test makes for itself. A
 * replacement is judged from two sides: the bytes under the target's name, and the entries left
 * beside it. The longest test forks a child that ends with its temporaries still in place, then
 * sends each way of replacing over them. The lock test at the end borrows the same directory type.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Owns its directory: the destructor removes it with all it holds. A copy would remove the
// directory while the original still uses it.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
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
  // The length is given because a plain C string would end at the NUL: 3 + 1 + 5 = 9 bytes.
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

std::size_t EntriesIn(const std::filesystem::path& dir) {
  // Counts direct entries only, without "." and "..". The {} is a default-constructed iterator,
  // which marks the end.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Each way of replacing a file takes over what a replace of it that was killed left beside it,
// and leaves alone what a live writer is writing there or what belongs to another file.
TEST(PlatformFiles, AReplaceTakesOverWhatAKilledOneLeft) {
  using Replace = std::function<bool(const std::string& target, const std::string& source)>;
  // Wrapped to one signature so that the same checks fit all three. Each leaves "new" in the
  // target, the copy because the source file holds it. Only the first asks for a mode.
  const std::pair<const char*, Replace> replaces[] = {
      {"WriteFileReplacing",
       [](const std::string& target, const std::string&) { return WriteFileReplacing(target, "new", 0750); }},
      {"CopyFileReplacing",
       [](const std::string& target, const std::string& source) { return CopyFileReplacing(source, target).ok(); }},
      {"ReplacingFile",
       [](const std::string& target, const std::string&) {
         ReplacingFile out(target);
         return out.Write("new") && out.Commit();
       }},
  };
  // Fixes the modes of new files whatever the caller's mask is: 0666 becomes 0644 under 022, while
  // 0750 loses no bit.
  const mode_t mask = ::umask(022);
  for (const auto& [what, replace] : replaces) {
    SCOPED_TRACE(what);
    TempDir dir;
    ASSERT_TRUE(WriteFileReplacing(dir / "source", "new"));
    const std::string target = dir / "a.txt";
    // A process that dies half-way through replacing a.txt and b.txt.
    pid_t child = ::fork();
    if (child == 0) {
      for (const char* name : {"a.txt", "b.txt"}) {
        // On the heap, so leaving the loop body runs no destructor and the temporary stays on
        // disk.
        auto* killed = new ReplacingFile(dir / name);  // never committed nor dropped
        // _exit keeps the child from running TempDir's destructor, which would delete the
        // directory the parent goes on using, and from returning into the test runner.
        if (!killed->Write("half of a new version")) ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    // The child must have ended before the takeover is tried, or it would still count as a live
    // writer.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    // The source and two temporaries; a.txt itself doesn't exist yet.
    ASSERT_EQ(EntriesIn(dir.path), 3u);

    ASSERT_TRUE(replace(target, dir / "source"));
    std::string got;
    ASSERT_TRUE(ReadWholeFile(target, got));
    EXPECT_EQ(got, "new");
    EXPECT_EQ(EntriesIn(dir.path), 3u);  // source, a.txt and b.txt's temporary
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, std::string(what) == "WriteFileReplacing" ? 0750u : 0644u);  // its own mode

    {
      // Stays open and uncommitted while two other replaces of the same target finish; neither may
      // take its temporary.
      ReplacingFile live(target);
      ASSERT_TRUE(live.Write("busy"));
      // Puts other content back, so that the "new" read below can only come from the replace under
      // test.
      ASSERT_TRUE(WriteFileReplacing(target, "old"));
      ASSERT_TRUE(replace(target, dir / "source"));
      ASSERT_TRUE(ReadWholeFile(target, got));
      EXPECT_EQ(got, "new");
      ASSERT_TRUE(ReadWholeFile(live.temporary(), got));
      EXPECT_EQ(got, "busy");
    }
    // `live` went out of scope without a commit, and its temporary went with it.
    EXPECT_EQ(EntriesIn(dir.path), 3u);
  }
  ::umask(mask);
}

TEST(PlatformFiles, DirectoriesAreNotFiles) {
  TempDir dir;
  std::string got;
  // On POSIX a directory can be opened read-only and fails only when read, so a successful open
  // isn't enough.
  EXPECT_FALSE(ReadWholeFile(dir.path.string(), got));
  EXPECT_FALSE(IsRegularFile(dir.path.string()));
  EXPECT_TRUE(IsDirectory(dir.path.string()));
}

TEST(PlatformFiles, RenameNoReplaceRefusesAnExistingTarget) {
  TempDir dir;
  ASSERT_TRUE(WriteFileReplacing(dir / "a", "a"));
  ASSERT_TRUE(WriteFileReplacing(dir / "b", "b"));
  // A plain rename would silently replace b. The refused move must also leave a in place, as the
  // next line moves it.
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b"));
  EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c"));
  std::string got;
  ASSERT_TRUE(ReadWholeFile(dir / "b", got));
  EXPECT_EQ(got, "b");
}

}  // namespace

#include "platform/byte_lock.h"

namespace {

// Classic fcntl record locks belong to the process, so a second one here would be granted. The
// lock has to belong to the opened file instead.
TEST(PlatformLocks, SecondLockOfOneFileConflictsEvenInOneProcess) {
  TempDir dir;
  std::string path = dir / "server.sys0.opn";
  ByteRangeLock first, second;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(second.Open(path));
  EXPECT_TRUE(first.TryLock());
  EXPECT_FALSE(second.TryLock());
  // "Other" means another open of the file, even in this same process: `first` holds the lock.
  EXPECT_TRUE(ByteRangeLock::IsLockedByOther(path));
  first.Unlock();
  EXPECT_TRUE(second.TryLock());
}

}  // namespace
