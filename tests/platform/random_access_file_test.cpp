#include "platform/random_access_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

// A file of 1,000 ten-byte records "r000000000" ... read one after another through a small
// window: every read sees what the file holds, also right after a write through the same file.
TEST(RandomAccessFile, ReadAheadServesScansAndFollowsWrites) {
  TempTree dir;
  const std::string path = dir.Path("f");
  std::string content;
  for (int i = 0; i < 1000; ++i) content += "r" + std::string(9 - std::to_string(i).size(), '0') + std::to_string(i);
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(path, RandomAccessFile::kTruncate));
  ASSERT_TRUE(file.WriteAt(0, content.data(), content.size()));
  file.SetReadAhead(256);
  char record[10];
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 1000; i += (pass == 0 ? 1 : 7)) {
      ASSERT_TRUE(file.ReadAt(10 * i, record, 10)) << i;
      ASSERT_EQ(std::string(record, 10), content.substr(10 * i, 10)) << i;
      if (i == 500) {
        // A write inside the window the scan is reading from.
        ASSERT_TRUE(file.WriteAt(10 * 501, "changed!!!", 10));
        content.replace(10 * 501, 10, "changed!!!");
      }
    }
  }
  // Backward and scattered reads, and reads past the end.
  for (int i : {999, 3, 998, 500, 501, 0}) {
    ASSERT_TRUE(file.ReadAt(10 * i, record, 10));
    EXPECT_EQ(std::string(record, 10), content.substr(10 * i, 10)) << i;
  }
  EXPECT_FALSE(file.ReadAt(9995, record, 10));
  EXPECT_FALSE(file.ReadAt(10000, record, 1));
}

// A piece read into the window serves the reads inside it; a write, or a piece past the end,
// leaves every read seeing what the file holds.
TEST(RandomAccessFile, AFilledWindowServesTheReadsInsideIt) {
  TempTree dir;
  const std::string path = dir.Path("f");
  std::string content;
  for (int i = 0; i < 100; ++i) content += std::string(10, static_cast<char>('a' + i % 26));
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(path, RandomAccessFile::kTruncate));
  ASSERT_TRUE(file.WriteAt(0, content.data(), content.size()));
  file.SetReadAhead(4096);
  char piece[10];
  ASSERT_TRUE(file.FillWindow(200, 300));
  for (int at : {200, 245, 490}) {
    ASSERT_TRUE(file.ReadAt(at, piece, 10));
    EXPECT_EQ(std::string(piece, 10), content.substr(static_cast<std::size_t>(at), 10)) << at;
  }
  ASSERT_TRUE(file.WriteAt(250, "Z", 1));
  ASSERT_TRUE(file.ReadAt(245, piece, 10));
  EXPECT_EQ(std::string(piece, 10), content.substr(245, 5) + "Z" + content.substr(251, 4));
  content[250] = 'Z';
  EXPECT_FALSE(file.FillWindow(900, 200));
  ASSERT_TRUE(file.ReadAt(905, piece, 10));
  EXPECT_EQ(std::string(piece, 10), content.substr(905, 10));
}

// The size seen when the file was opened, or when its name was last found to lead to it.
TEST(RandomAccessFile, TheSizeSeenWithTheLastCheckOfItsName) {
  TempTree dir;
  const std::string path = dir.Path("f"), other = dir.Path("g");
  RandomAccessFile file, writer;
  ASSERT_TRUE(writer.Open(path, RandomAccessFile::kTruncate));
  ASSERT_TRUE(writer.WriteAt(0, "0123456789", 10));
  ASSERT_TRUE(file.Open(path, RandomAccessFile::kRead));
  EXPECT_EQ(file.SeenSize(), 10);
  ASSERT_TRUE(writer.WriteAt(10, "abcde", 5));
  EXPECT_EQ(file.SeenSize(), 10) << "not looked at again";
  ASSERT_TRUE(file.StillNamedBy(path));
  EXPECT_EQ(file.SeenSize(), 15);
  // Another file renamed over the name: the check fails and the size stays the one last seen.
  RandomAccessFile replacement;
  ASSERT_TRUE(replacement.Open(other, RandomAccessFile::kTruncate));
  ASSERT_TRUE(replacement.WriteAt(0, "x", 1));
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_FALSE(file.StillNamedBy(path));
  EXPECT_EQ(file.SeenSize(), 15);
}

}  // namespace
