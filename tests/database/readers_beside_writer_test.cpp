// Readers of records that every state of the database holds, beside a writer that adds, edits
// and indexes, in both lock modes that exclude: each reader process sees all of them at every
// read, and counts of a state the database was in, since no writer starts under a reader.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/db_builtins.h"
#include "database/db_locks.h"
#include "tests/database/db_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/engine_run.h"

namespace {

constexpr int kLive = 10, kChurn = 200, kRounds = 60, kReaders = 3, kReads = 300;

// Arguments of one built-in call, freed with it.
struct Args {
  std::vector<Data*> made;
  Data* operator()(const std::string& text) { return made.emplace_back(DataCreateString(text)); }
  ~Args() {
    for (Data* d : made) DataFree(d);
  }
};

void ShortWait() { ::usleep(2000); }

// A lock that timed out on a loaded machine is tried again: the test counts reads, not seconds.
bool TimedOut(Data* table) {
  const bool out = table->cell(0, 0) == "FALSE" && table->cell(0, 1).find("timed out") != std::string::npos;
  DataFree(table);
  return out;
}

class ReadersBesideWriter : public DatabaseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReadersBesideWriter, EveryReadFindsEveryRecordThatEveryStateHolds) {
  tree.Write("shop.conf", "TAG,STR,Y,8\nQTY,INT,Y,6\n");
  tree.Write("make.html",
             "r = DBCREATE('shop') FOR NAME=i VALUE=1 TO " + std::to_string(kLive + kChurn) +
                 " DO qty = i tag = 'CHURN' IF i <= " + std::to_string(kLive) +
                 " DO tag = 'LIVE' /IF r = DBADD('shop') /FOR r = DBINDEX('shop', 1000) DISPLAY r[1,1] /DISPLAY");
  ASSERT_EQ(RunEngine(tree.root(), "make.html").out, "TRUE");
  LockMode(GetParam());
  std::vector<pid_t> children;
  const pid_t writer = ::fork();
  if (writer == 0) {
    CurrentRun().db.locktable.kept.clear();
    SetDbLockSleep(Db().locktable, ShortWait);
    for (int round = 1; round <= kRounds; ++round) {
      PutData(CurrentRun().vars, "TAG", DataCreateString("CHURN"));
      PutData(CurrentRun().vars, "QTY", DataCreateString(std::to_string(100 + round)));
      Args a;
      while (TimedOut(DBAdd(Cx(), a("shop"), a("")))) {}
      // An indexed record of the churn edited (its old copy deleted, the new one added).
      while (TimedOut(DBEdit(Cx(), a("shop"), a(std::to_string(kLive + round)), a("QTY")))) {}
      while (TimedOut(DBIndex(Cx(), a("shop"), a("1000")))) {}
    }
    ::_exit(0);
  }
  children.push_back(writer);
  for (int k = 0; k < kReaders; ++k) {
    const pid_t reader = ::fork();
    if (reader == 0) {
      CurrentRun().db.locktable.kept.clear();
      SetDbLockSleep(Db().locktable, ShortWait);
      for (int read = 0; read < kReads;) {
        Args a;
        Data* hits = DBSearch(Cx(), a("shop"), a("TAG = LIVE"), a("1"), a("1000"), a(""), a(""), a(""), a("QTY"));
        DataFree(hits);
        Data* status = GetData(CurrentRun().vars, "DBRESULTS");
        const std::string answer = status->cell(0, 0), count = status->cell(4, 0), message = status->cell(0, 1);
        DataFreeIfNecessary(status);
        if (answer == "FALSE" && message.find("timed out") != std::string::npos) continue;
        ++read;
        if (answer != "TRUE" || count != std::to_string(kLive)) {
          std::fprintf(stderr, "read %d: %s with %s hits, %s\n", read, answer.c_str(), count.c_str(), message.c_str());
          ::_exit(2);
        }
        // The counts are those of a state the database was in: every state has indexed records.
        Data* counted = DBStatus(Cx(), a("shop"));
        const std::string counts = counted->cell(0, 0) + " " + counted->cell(2, 0) + " indexed, " +
                                   counted->cell(3, 0) + " unindexed " + counted->cell(0, 1);
        DataFree(counted);
        if (counts.starts_with("TRUE 0 ") ||
            (counts.starts_with("FALSE") && counts.find("timed out") == std::string::npos)) {
          std::fprintf(stderr, "count %d: %s\n", read, counts.c_str());
          ::_exit(3);
        }
      }
      ::_exit(0);
    }
    children.push_back(reader);
  }
  for (std::size_t k = 0; k < children.size(); ++k) {
    int status = 0;
    ::waitpid(children[k], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (k == 0 ? "the writer" : "reader " + std::to_string(k))
        << " (2: a read missed records, 3: a count of a state the database never had)";
  }
  EXPECT_EQ(Problems("shop"), "");
}

INSTANTIATE_TEST_SUITE_P(LockModes, ReadersBesideWriter, ::testing::Values("LCK", "FILE"),
                         [](const ::testing::TestParamInfo<const char*>& mode) { return std::string(mode.param); });

}  // namespace
