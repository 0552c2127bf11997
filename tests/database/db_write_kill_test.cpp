// Pages that add, edit, delete and index records, killed at random points: the checker accepts
// the database after every kill, and every write a page saw succeed is in it.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

// Each write is logged before it starts ("begin") and with its answer after it: a write whose
// answer is logged is acknowledged; the one that has only its "begin" may or may not be done.
constexpr const char* kWriter = R"(COPY FILE='start.txt' TO base /COPY
FOR NAME=i VALUE=1 TO 1000 DO
  n = base + i
  APPEND ROW('add', '', n, 'begin') TO FILE='acks.txt' TS=',' /APPEND
  who = CONCAT('w', n) qty = n memo = CONCAT(CONCAT('word', MOD(n, 13)), ' common')
  r = DBADD('shop')
  APPEND ROW('add', r[2,1], n, r[1,1]) TO FILE='acks.txt' TS=',' /APPEND
  IF MOD(i, 3) = 0 DO
    qty = 500000 + n
    APPEND ROW('edit', p1, qty, 'begin') TO FILE='acks.txt' TS=',' /APPEND
    e = DBEDIT('shop', p1, 'QTY')
    APPEND ROW('edit', p1, qty, e[1,1]) TO FILE='acks.txt' TS=',' /APPEND
  /IF
  IF MOD(i, 5) = 0 DO
    APPEND ROW('delete', p2, '', 'begin') TO FILE='acks.txt' TS=',' /APPEND
    d = DBDELETE('shop', p2)
    APPEND ROW('delete', p2, '', d[1,1]) TO FILE='acks.txt' TS=',' /APPEND
  /IF
  IF MOD(i, 4) = 0 DO x = DBINDEX('shop', 20) /IF
  p2 = p1 p1 = r[2,1]
/FOR
)";

// Every live record as a line "number,WHO,QTY", read the way pages read them.
constexpr const char* kDump = "x = DBFIND('shop', '', 1, 100000000, 'record who qty', 'all.txt')";

struct Record {
  std::string who, qty;
  bool operator==(const Record&) const = default;
};
using Records = std::map<std::string, Record>;  // by record number

// The dump lists the hits in file order, so a number listed twice (the old and the new copy of
// an edit cut off part way) keeps its newer copy; `twice` gets such numbers.
Records Parse(const std::string& dump, std::vector<std::string>* twice) {
  Records records;
  for (const auto& line : CompleteCsvLines(dump))
    if (line.size() == 3) {
      if (records.count(line[0])) twice->push_back(line[0]);
      records[line[0]] = {line[1], line[2]};
    }
  return records;
}

class DbWriteKill : public DatabaseTest {};

TEST_F(DbWriteKill, AcknowledgedWritesSurviveSigkillAndTheCheckerAcceptsTheDatabase) {
  tree.Write("shop.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\nMEMO,STR,N,40\nKEYS,GRP,MEMO\n");
  tree.Write("create.html", "r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY");
  tree.Write("writes.html", kWriter);
  tree.Write("dump.html", kDump);
  ASSERT_EQ(RunEngine(tree.root(), "create.html").out, "TRUE");
  std::mt19937 random(37);
  Records model;  // what the acknowledged writes (and the outcome of each cut-off one) left
  int rounds_with_writes = 0;
  std::set<std::string> left_twice;
  for (int round = 0; round < 50; ++round) {
    tree.Write("start.txt", std::to_string(round * 1000));
    tree.Write("acks.txt", "");
    RunEngineKilledDuring(tree.root(), "writes.html", tree.Path("acks.txt"),
                          std::uniform_int_distribution<useconds_t>(0, 100000)(random));
    std::string problems = Problems("shop");
    ASSERT_EQ(problems, "") << "round " << round;
    ASSERT_EQ(RunEngine(tree.root(), "dump.html").exit_code, 0);
    std::vector<std::string> twice;
    Records found = Parse(tree.Read("all.txt"), &twice);
    // Replay the log: the acknowledged writes change the model; the write cut off (a "begin"
    // as the last line) may have happened or not, and what is on disk tells which.
    std::vector<std::string> open;  // the cut-off write
    for (const auto& line : CompleteCsvLines(tree.Read("acks.txt"))) {
      ASSERT_EQ(line.size(), 4u);
      const std::string &op = line[0], &number = line[1], &value = line[2], &answer = line[3];
      if (answer == "begin") {
        open = line;
        continue;
      }
      ASSERT_EQ(answer, "TRUE") << "round " << round << ": " << op << " " << number << " answered " << answer;
      open.clear();
      if (op == "add") model[number] = {"w" + value, value};
      if (op == "edit") model[number].qty = value;
      if (op == "delete") model.erase(number);
    }
    if (!open.empty()) {
      const std::string &op = open[0], &number = open[1], &value = open[2];
      if (op == "add") {
        for (const auto& [n, r] : found)
          if (r.who == "w" + value && !model.count(n)) model[n] = r;
      } else if (op == "edit" && found.count(number) && found[number].qty == value) {
        model[number].qty = value;
      } else if (op == "delete" && !found.count(number)) {
        model.erase(number);
      }
    }
    // Only an edit cut off may have left two copies, and only of its own record; they stay until
    // that record is written again.
    for (const auto& number : twice)
      EXPECT_TRUE(left_twice.count(number) || (!open.empty() && open[0] == "edit" && open[1] == number))
          << "round " << round << ": record " << number << " listed twice";
    left_twice = std::set<std::string>(twice.begin(), twice.end());
    if (!CompleteCsvLines(tree.Read("acks.txt")).empty()) ++rounds_with_writes;
    for (const auto& [number, record] : model) {
      auto it = found.find(number);
      ASSERT_TRUE(it != found.end()) << "round " << round << ": acknowledged record " << number << " is gone";
      EXPECT_EQ(it->second, record) << "round " << round << ": record " << number << " holds " << it->second.who << ","
                                    << it->second.qty << ", acknowledged " << record.who << "," << record.qty;
    }
    EXPECT_EQ(found.size(), model.size()) << "round " << round << ": records that no write made or kept";
  }
  EXPECT_GT(rounds_with_writes, 25);
}

}  // namespace
