/*
 * Checks, in scratch directories, when a directory counts as present in either of two trees and
 * when a missing one is made on the other side.
 */
#include "files/file_tests.h"

#include <gtest/gtest.h>

#include "core/data.h"
#include "files/directories.h"
#include "tests/support/child_run.h"

namespace {
// Copies the answer's text before DataFree releases the value, so each answer is read and freed in
// one step.
std::string Answer(Data* d) {
  std::string text = d->first();
  DataFree(d);
  return text;
}
}  // namespace

TEST(FileTests, DirectoryInEitherTree) {
  TempDir dir;
  WriteBytes(dir / "f.txt", "x");
  std::filesystem::create_directory(dir / "d");
  EXPECT_TRUE(DirectoryInEitherTree(dir / "none", dir / "d"));
  EXPECT_TRUE(DirectoryInEitherTree(dir / "d", dir / "none"));
  EXPECT_FALSE(DirectoryInEitherTree(dir / "f.txt", dir / "f.txt"));
  EXPECT_FALSE(DirectoryInEitherTree(dir / "d", ""));
}

TEST(FileTests, MakeDirectoryInBothTrees) {
  TempDir dir;
  std::filesystem::create_directories(dir / "private/x");
  std::filesystem::create_directories(dir / "public");
  // Present on one side: made on the other.
  EXPECT_EQ(Answer(MakeDirectoryInBothTrees(dir / "public/x", dir / "private/x")), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "public/x"));
  // Present on both sides, or no name at all: nothing made.
  EXPECT_EQ(Answer(MakeDirectoryInBothTrees(dir / "public/x", dir / "private/x")), "ERROR");
  EXPECT_EQ(Answer(MakeDirectoryInBothTrees("", "")), "ERROR");
  // With the parent directory absent on both sides, the call answers ERROR just as for an empty
  // name.
  EXPECT_EQ(Answer(MakeDirectoryInBothTrees(dir / "public/no/deeper", dir / "private/no/deeper")), "ERROR");
}
