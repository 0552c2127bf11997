#include "platform/random_access_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// A file of 1,000 ten-byte records "r000000000" ... read one after another through a small
// window: every read sees what the file holds, also right after a write through the same file.
TEST(RandomAccessFile, ReadAheadServesScansAndFollowsWrites) {
  char tmpl[] = "/tmp/karvis-raf-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "f").string();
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
  file.Close();
  std::filesystem::remove_all(dir);
}

}  // namespace
