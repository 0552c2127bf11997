// Sixteen writers and eight readers, each a real engine process, share one database in the
// FILE lock mode: on a healthy database none of them is refused anything, and every add that
// was answered TRUE is in the database once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "database/le_fields.h"
#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

constexpr int kWriters = 16, kReaders = 8, kAdds = 25, kFinds = 25;

std::string WriterPage(int writer) {
  const std::string base = std::to_string(writer * 1000);
  return "FOR NAME=i VALUE=1 TO " + std::to_string(kAdds) +
         " DO\n"
         "  n = " +
         base +
         " + i who = CONCAT('w', n) qty = n\n"
         "  r = DBADD('shop')\n"
         "  APPEND ROW(r[1,1], r[2,1], who, r[1,2]) TO FILE='acks-" +
         std::to_string(writer) +
         ".txt' TS=',' /APPEND\n"
         "/FOR\n";
}

std::string ReaderPage(int reader) {
  return "FOR NAME=i VALUE=1 TO " + std::to_string(kFinds) +
         " DO\n"
         "  h = DBFIND('shop', '', 0, 0, 'RECORD')\n"
         "  APPEND ROW(DBRESULTS[1,1], DBRESULTS[5,1], DBRESULTS[1,2]) TO FILE='finds-" +
         std::to_string(reader) +
         ".txt' TS=',' /APPEND\n"
         "/FOR\n";
}

class FileLockLoad : public DatabaseTest {
 protected:
  // Waits for every run, up to a bound no healthy run on a loaded machine comes near; the runs
  // left then are killed. Their exit codes, -1 for one killed.
  static std::vector<int> AwaitAll(const std::vector<pid_t>& pids) {
    std::vector<int> codes(pids.size(), -2);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (std::size_t done = 0; done < pids.size();) {
      for (std::size_t k = 0; k < pids.size(); ++k) {
        int status = 0;
        if (codes[k] != -2 || ::waitpid(pids[k], &status, WNOHANG) != pids[k]) continue;
        codes[k] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ++done;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        for (std::size_t k = 0; k < pids.size(); ++k)
          if (codes[k] == -2) {
            ::kill(pids[k], SIGKILL);
            ::waitpid(pids[k], nullptr, 0);
            codes[k] = -1;
          }
        break;
      }
      ::usleep(20000);
    }
    return codes;
  }
};

TEST_F(FileLockLoad, SixteenWritersAndEightReadersAreRefusedNothingAndLoseNothing) {
  tree.Write("shop.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\n");
  tree.Write("lock.conf", "DocumentPath " + tree.root() + "\nKARVISPrivate " + tree.root() + "\nKARVISCache " +
                              tree.root() + "\nDomainName localhost\nTimeout 100\nBackLimit 10\nDBLockType FILE\n");
  tree.Write("create.html", "r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY");
  tree.Write("dump.html", "x = DBFIND('shop', '', 0, 0, 'record who', 'all.txt') DISPLAY x /DISPLAY");
  ASSERT_EQ(RunEngine(tree.root(), "create.html", "lock.conf").out, "TRUE");
  std::vector<pid_t> pids;
  for (int k = 0; k < kWriters; ++k) {
    tree.Write("writer-" + std::to_string(k) + ".html", WriterPage(k));
    pids.push_back(StartEngine(tree.root(), "writer-" + std::to_string(k) + ".html", -1, "lock.conf"));
  }
  for (int k = 0; k < kReaders; ++k) {
    tree.Write("reader-" + std::to_string(k) + ".html", ReaderPage(k));
    pids.push_back(StartEngine(tree.root(), "reader-" + std::to_string(k) + ".html", -1, "lock.conf"));
  }
  const std::vector<int> codes = AwaitAll(pids);
  for (std::size_t k = 0; k < codes.size(); ++k) EXPECT_EQ(codes[k], 0) << (k < kWriters ? "writer " : "reader ") << k;

  std::map<std::string, std::string> acknowledged;  // record number: WHO
  for (int k = 0; k < kWriters; ++k) {
    const auto lines = CompleteCsvLines(tree.Read("acks-" + std::to_string(k) + ".txt"));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kAdds)) << "writer " << k;
    for (const auto& line : lines) {
      ASSERT_EQ(line.size(), 4u);
      EXPECT_EQ(line[0] + ";" + line[3], "TRUE;OK") << "writer " << k << ", add of " << line[2];
      EXPECT_TRUE(acknowledged.emplace(line[1], line[2]).second) << "record " << line[1] << " given twice";
    }
  }
  for (int k = 0; k < kReaders; ++k) {
    const auto lines = CompleteCsvLines(tree.Read("finds-" + std::to_string(k) + ".txt"));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kFinds)) << "reader " << k;
    int hits = 0;
    for (const auto& line : lines) {
      ASSERT_EQ(line.size(), 3u);
      EXPECT_EQ(line[0] + ";" + line[2], "TRUE;OK") << "reader " << k;
      if (line[0] != "TRUE") continue;
      // Records are only added: a later search never finds fewer.
      EXPECT_GE(std::stoi(line[1]), hits) << "reader " << k;
      hits = std::stoi(line[1]);
    }
  }

  EXPECT_EQ(Problems("shop"), "");
  ASSERT_EQ(RunEngine(tree.root(), "dump.html", "lock.conf").out, "TRUE");
  std::map<std::string, std::string> found;
  for (const auto& line : CompleteCsvLines(tree.Read("all.txt"))) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_TRUE(found.emplace(line[0], line[1]).second) << "record " << line[0] << " listed twice";
  }
  EXPECT_EQ(found, acknowledged);
  // Every lock at rest, and no failure logged on the way (a release's is logged only).
  EXPECT_TRUE(tree.Exists("shop.wuk"));
  EXPECT_FALSE(tree.Exists("shop.wlk"));
  EXPECT_FALSE(tree.Exists("shop.lck"));
  EXPECT_EQ(LoadInt32(tree.Read("shop.ulk").data()), 0);
  EXPECT_FALSE(tree.Exists("system/error/db.txt")) << tree.Read("system/error/db.txt");
}

}  // namespace
