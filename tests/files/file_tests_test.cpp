#include "files/file_tests.h"

#include <gtest/gtest.h>

#include "core/data.h"
#include "files/make_directory.h"
#include "tests/support/child_run.h"

namespace {
std::string Answer(Data* d) {
  std::string text = d->first();
  DataFree(d, "test");
  return text;
}
}  // namespace

TEST(FileTests, IsFileAndIsDir) {
  TempDir dir;
  WriteBytes(dir / "f.txt", "x");
  std::filesystem::create_directory(dir / "d");
  EXPECT_EQ(Answer(f_isfile(dir / "f.txt")), "TRUE");
  EXPECT_EQ(Answer(f_isfile(dir / "d")), "FALSE");
  EXPECT_EQ(Answer(f_isfile(dir / "none")), "FALSE");
  EXPECT_EQ(Answer(f_isfile("")), "FALSE");
  EXPECT_EQ(Answer(f_isdir(dir / "none", dir / "d")), "TRUE");
  EXPECT_EQ(Answer(f_isdir(dir / "d", dir / "none")), "TRUE");
  EXPECT_EQ(Answer(f_isdir(dir / "f.txt", dir / "f.txt")), "FALSE");
  EXPECT_EQ(Answer(f_isdir(dir / "d", "")), "FALSE");
}

TEST(FileTests, MakeDirectoryInBothTrees) {
  TempDir dir;
  std::filesystem::create_directories(dir / "private/x");
  std::filesystem::create_directories(dir / "public");
  // Present on one side: made on the other.
  EXPECT_EQ(Answer(sys_md(dir / "public/x", dir / "private/x")), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "public/x"));
  // Present on both sides, or no name at all: nothing made.
  EXPECT_EQ(Answer(sys_md(dir / "public/x", dir / "private/x")), "ERROR");
  EXPECT_EQ(Answer(sys_md("", "")), "ERROR");
  EXPECT_EQ(Answer(sys_md(dir / "public/no/deeper", dir / "private/no/deeper")), "ERROR");
}
