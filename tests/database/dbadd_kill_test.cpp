// DBADDs killed at random points lose no record they acknowledged and leave a database that
// the checker accepts, or that DBINDEX repairs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "language/run.h"
#include "tests/database/db_fixture.h"
#include "tests/support/child_run.h"

namespace {

// Holds the calls the parent process makes on the database; the forked writer calls the builtins
// itself, because it needs the answer's cells one by one.
class DbAddKill : public DatabaseTest {
 protected:
  // Flattens an answer to "first cell,second cell;message", so the create below gives "TRUE,;OK"
  // with its second cell empty. It frees the table, which the caller must not touch afterwards.
  std::string Call(Data* table) {
    std::string out = table->cell(0, 0) + "," + table->cell(1, 0) + ";" + table->cell(0, 1);
    DataFree(table);
    return out;
  }
  std::string Run(Data* (*builtin)(const DbContext&, const Data*, const Data*), const std::string& a,
                  const std::string& b) {
    Data* x = DataCreateString(a);
    Data* y = DataCreateString(b);
    std::string out = Call(builtin(Cx(), x, y));
    DataFree(x);
    DataFree(y);
    return out;
  }
};

TEST_F(DbAddKill, AcknowledgedRecordsSurviveSigkill) {
  tree.Write("shop.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\nNOTE,STR,N,40\nKEYS,GRP,NOTE\n");
  {
    Data* name = DataCreateString("shop");
    ASSERT_EQ(Call(DBCreate(Cx(), name)), "TRUE,;OK");
    DataFree(name);
  }
  std::mt19937 random(2026);
  std::vector<std::pair<std::string, std::string>> acknowledged;  // record number, WHO
  int serial = 0;
  for (int round = 0; round < 50; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The child gets this number by fork; what it counts afterwards stays in its own memory, so
    // the parent learns of its progress through the pipe alone.
    const int first = serial;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      // The loop has no exit: the child runs until SIGKILL and so never falls through into the
      // parent's checks.
      for (int i = first;; ++i) {
        PutData(CurrentRun().vars, "WHO", DataCreateString("w" + std::to_string(i)));
        PutData(CurrentRun().vars, "QTY", DataCreateString(std::to_string(i)));
        PutData(CurrentRun().vars, "NOTE", DataCreateString("word" + std::to_string(i % 13) + " common"));
        Data* name = DataCreateString("shop");
        Data* list = DataCreateString("");
        Data* table = DBAdd(Cx(), name, list);
        if (table->cell(0, 0) == "TRUE") {
          // The line goes out after the TRUE answer, so a kill between the two leaves a record
          // that is stored but not acknowledged, never the reverse. What is already in the pipe
          // outlives the writer.
          std::string line = table->cell(1, 0) + " w" + std::to_string(i) + "\n";
          (void)!::write(pipe_fds[1], line.data(), line.size());
        }
        // Index builds of at most 20 records run between the adds, so a kill can also fall inside
        // a build.
        if (i % 37 == 0) {
          Data* max = DataCreateString("20");
          DataFree(DBIndex(Cx(), name, max));
          DataFree(max);
        }
      }
    }
    ::close(pipe_fds[1]);
    // The kill falls at a random moment after the writer's first acknowledged add, however
    // slowly a loaded machine brings it there.
    const bool started = WaitForData(pipe_fds[0]);
    ::usleep(static_cast<useconds_t>(random() % 30000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Reading to the end of the pipe finishes because the parent closed its write end and the
    // child is dead by now.
    std::string acks;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) acks.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    // Checked after the kill and the wait, so a failure here leaves no writer running.
    ASSERT_TRUE(started) << "round " << round << ": the writer acknowledged no add within two minutes";
    std::size_t pos = 0;
    while (true) {
      std::size_t nl = acks.find('\n', pos);
      if (nl == std::string::npos) break;
      std::string line = acks.substr(pos, nl - pos);
      std::size_t sp = line.find(' ');
      acknowledged.emplace_back(line.substr(0, sp), line.substr(sp + 1));
      ++serial;
      pos = nl + 1;
    }
    // With 12 adds acknowledged in the first round, the next starts at 1012, and a stored but
    // unacknowledged w12 shares its name with no later record.
    serial += 1000;  // a record written but not acknowledged keeps its name out of the way
    std::string problems = Problems("shop");
    if (!problems.empty()) {
      // The limit lies far above the number of records here, so one build can take in all that are
      // left; the checker must then find nothing.
      ASSERT_EQ(Run(DBIndex, "shop", "1000000").substr(0, 5), "TRUE,") << problems;
      ASSERT_EQ(Problems("shop"), "") << "after DBINDEX, round " << round << "; before:\n" << problems;
    }
  }
  ASSERT_GE(acknowledged.size(), 50u);  // at least one a round
  for (const auto& [number, who] : acknowledged) {
    // Emptied before each read, so that a value left by the previous record cannot pass for this
    // one's.
    PutData(CurrentRun().vars, "WHO", DataCreateString(""));
    Data* name = DataCreateString("shop");
    Data* num = DataCreateString(number);
    Data* flag = DataCreateString("CURR");
    Data* net = DataCreateString("0");
    Data* table = DBGetRec(Cx(), name, num, flag, net);
    EXPECT_EQ(table->cell(0, 0), "TRUE") << number << ": " << table->cell(0, 1);
    Data* got = GetData(CurrentRun().vars, "WHO");
    EXPECT_EQ(got->first(), who) << number;
    DataFreeIfNecessary(got);
    for (Data* d : {table, name, num, flag, net}) DataFree(d);
  }
}

}  // namespace
