/*
 * Checks the filter on file names and the ownership of open files. CheckOKFilename turns
 * backslashes into slashes in place and answers 1 or 0; a GuardedFile from myfopen gives its
 * descriptor back either through myfclose or at the end of its scope, which the tests see by
 * counting the process's descriptors.
 */
#include "core/guarded_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/child_run.h"

TEST(GuardedFile, FileNameFilter) {
  struct Case {
    const char* name;
    int ok;
    const char* after;
  };
  const Case cases[] = {
      {"dir\\file.txt", 1, "dir/file.txt"},
      {"a/../b", 1, "a/../b"},
      {"..", 1, ".."},
      {"C:/data/x~1.txt", 1, "C:/data/x~1.txt"},
      {"/a/b-c_d%20@e.f", 1, "/a/b-c_d%20@e.f"},
      {"", 1, ""},
      {"a b.txt", 0, "a b.txt"},
      {"x;y", 0, "x;y"},
      {"../etc", 0, "../etc"},
      {"..\\etc", 0, "../etc"},
      {"./x", 0, "./x"},
      {"a\"b", 0, "a\"b"},
      {"a<b>|*?", 0, "a<b>|*?"},
      {"a\nb", 0, "a\nb"},
      {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    // The slashes are turned even in a name that is refused: "..\etc" answers 0 and comes back as
    // "../etc".
    EXPECT_EQ(CheckOKFilename(name), c.ok) << c.name;
    EXPECT_EQ(name, c.after);
  }
}

// The process's open descriptors: what a leaked or doubly closed file changes.
static long OpenFileCount() {
  // Listing the directory holds a descriptor of its own, the same one in each count, so only
  // differences between counts matter.
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

TEST(GuardedFile, OpensAndClosesItsFiles) {
  TempDir dir;
  WriteBytes(dir / "f.txt", "x");
  long before = OpenFileCount();
  {
    GuardedFile file = myfopen(dir / "f.txt", "r");
    ASSERT_TRUE(file);
    EXPECT_EQ(OpenFileCount(), before + 1);
    GuardedFile second = myfopen(dir / "f.txt", "rb");
    EXPECT_EQ(OpenFileCount(), before + 2);
    EXPECT_EQ(myfclose(second), 0);
    EXPECT_EQ(OpenFileCount(), before + 1);
  }
  EXPECT_EQ(OpenFileCount(), before);
  // A directory opens for reading here; it answers as a file that cannot be opened.
  EXPECT_FALSE(myfopen(dir.path.string(), "r"));
  EXPECT_FALSE(myfopen(dir / "missing.txt", "r"));
  EXPECT_FALSE(myfopen(dir / "a b.txt", "w"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a b.txt"));
  EXPECT_EQ(OpenFileCount(), before);
}
