// A page that replaces a file again and again (COPY TO FILE, then FILECOPY of it), killed at
// random points: both files always hold one whole version, never older than the last one the
// page saw written.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/engine_run.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr const char* kReplacer = R"(COPY FILE='start.txt' TO base /COPY
COPY FILE='body.txt' TO body /COPY
FOR NAME=i VALUE=1 TO 100000 DO
  n = base + i
  COPY CONCAT(CONCAT(n, '|'), body) TO FILE='data.txt' /COPY
  x = FILECOPY('data.txt', 'copy.txt')
  APPEND ROW(n) TO FILE='acks.txt' TS=',' /APPEND
/FOR
)";

// The version a file holds: the number before '|' when the rest is the whole body; -1 otherwise.
long Version(const std::string& text, const std::string& body) {
  std::size_t bar = text.find('|');
  if (bar == std::string::npos || bar == 0 || text.compare(bar + 1, std::string::npos, body) != 0) return -1;
  return std::stol(text.substr(0, bar));
}

TEST(FileReplaceKill, AReplacedFileIsWholeAndNotOlderThanAcknowledgedAfterSigkill) {
  TempTree tree;
  std::string body;
  for (int i = 0; body.size() < 300000; ++i) body += "line " + std::to_string(i) + " of the body\n";
  tree.Write("body.txt", body);
  tree.Write("replace.html", kReplacer);
  std::mt19937 random(14);
  long data = -1, copy = -1;  // the versions on disk after the last round (-1: none yet)
  int rounds_with_writes = 0;
  for (int round = 0; round < 50; ++round) {
    const long base = (round + 1) * 100000L;
    tree.Write("start.txt", std::to_string(base));
    tree.Write("acks.txt", "");
    RunEngineKilledDuring(tree.root(), "replace.html", tree.Path("acks.txt"),
                          std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    long acked = 0;
    for (const auto& line : CompleteCsvLines(tree.Read("acks.txt"))) acked = std::stol(line.at(0));
    long now_data = Version(tree.Read("data.txt"), body), now_copy = Version(tree.Read("copy.txt"), body);
    if (acked == 0) {
      // Nothing acknowledged: the files are as they were, or the first new version is there.
      EXPECT_TRUE(now_data == data || now_data == base + 1) << "round " << round << ": data.txt holds " << now_data;
      EXPECT_TRUE(now_copy == copy || now_copy == base + 1) << "round " << round << ": copy.txt holds " << now_copy;
    } else {
      ++rounds_with_writes;
      EXPECT_TRUE(now_data == acked || now_data == acked + 1)
          << "round " << round << ": acknowledged " << acked << ", data.txt holds " << now_data;
      EXPECT_TRUE(now_copy == acked || now_copy == acked + 1)
          << "round " << round << ": acknowledged " << acked << ", copy.txt holds " << now_copy;
    }
    EXPECT_LE(now_copy, now_data) << "round " << round << ": the copy is newer than its source";
    data = now_data;
    copy = now_copy;
  }
  EXPECT_GT(rounds_with_writes, 25);
}

}  // namespace
