// Each record write built-in with one failing write, at each of its writes in turn: strace makes
// the Nth pwrite of a real karvis run fail (ENOSPC, and EIO at every other one), for N = 1, 2,
// ... until a run makes no Nth. An answer FALSE leaves the databases' files as they were, byte
// for byte and of the same length, TRUE leaves them as a run without the failure does, and the
// checker accepts them either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/database/record_write_cases.h"

namespace {

// Whether a traced write goes to a database's file, as strace -y names its descriptor
// ("write(3</path/shop.db>, ..."); not the bytes written, which may name a database too.
bool ToADatabase(const std::string& line) {
  const std::size_t open = line.find('<', line.find('('));
  if (open == std::string::npos) return false;
  const std::string file = line.substr(open, line.find('>', open) - open);
  return file.find("/shop") != std::string::npos || file.find("/other") != std::string::npos;
}

class OneFailingWrite : public RecordWriteRun {
 protected:
  // A run of the page under strace with the Nth pwrite failing (none for 0): the page's answer,
  // and whether the failure was made. The error alternates: a full disk, a failing device.
  // Every write to a database's file must be a pwrite, or the failures would miss it.
  std::string Traced(int n, bool* injected) {
    std::vector<std::string> strace{
        "strace", "-f", "-y", "-o", tree.Path("trace.txt"), "-e", "trace=write,writev,pwrite64,pwritev,pwritev2"};
    if (n > 0)
      strace.insert(strace.end(), {"-e", "inject=pwrite64:error=" + std::string(n % 2 ? "ENOSPC" : "EIO") +
                                             ":when=" + std::to_string(n)});
    ChildResult run = RunEngine(tree.root(), "op.html", "", strace);
    EXPECT_EQ(run.exit_code, 0) << "failing write " << n << ": " << run.out;
    *injected = false;
    std::istringstream trace(tree.Read("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
      if (line.find("(INJECTED)") != std::string::npos) *injected = true;
      if (ToADatabase(line) && line.find(" pwrite64(") == std::string::npos)
        ADD_FAILURE() << "a write pwrite does not make: " << line;
    }
    return run.out;
  }
  // A lock file holding the stamp the run is about to write is left as it is (one write fewer):
  // without lock files both runs of a comparison make the same writes, whichever second they run in.
  void DropLockFiles() {
    for (const char* name : {"shop.lck", "other.lck"}) std::filesystem::remove(tree.Path(name));
  }
  // What differs between the databases before and after a refused write, empty for nothing.
  static std::string Changes(const FileSet& before, const FileSet& after) {
    std::string changes;
    for (const auto& [name, bytes] : after) {
      auto was = before.find(name);
      if (was == before.end()) changes += " " + name + " made;";
      else if (bytes.size() != was->second.size())
        changes += " " + name + " " + std::to_string(was->second.size()) + " bytes long, now " +
                   std::to_string(bytes.size()) + ";";
      else if (bytes != was->second) changes += " " + name + " changed;";
    }
    for (const auto& [name, bytes] : before)
      if (!after.count(name)) changes += " " + name + " removed;";
    return changes;
  }
};

TEST_P(OneFailingWrite, FalseLeavesTheDatabasesAsTheyWereAndTrueAsAsked) {
  MakeDatabases();
  const FileSet before = Databases();

  bool injected = false;
  const std::string asked = Traced(0, &injected);
  ASSERT_TRUE(asked.starts_with("TRUE,")) << asked;
  const FileSet done = Databases();
  ASSERT_NE(Changes(before, done), "");
  int refused = 0;
  for (int n = 1; n <= 100; ++n) {
    Restore(before);
    const std::string answer = Traced(n, &injected);
    const std::string where = "failing write " + std::to_string(n) + ", answer " + answer + ":";
    if (!injected) {
      EXPECT_EQ(answer, asked) << where << " no write failed";
      EXPECT_TRUE(Databases() == done) << where << " no write failed, and the databases differ from the first such run";
      EXPECT_GT(refused, 0) << "no failing write refused the operation";
      return;
    }
    EXPECT_EQ(Problems("shop") + Problems("other"), "") << where;
    if (answer.starts_with("FALSE,")) {
      ++refused;
      EXPECT_EQ(Changes(before, Databases()), "") << where;
    } else {
      EXPECT_EQ(answer, asked) << where;
      EXPECT_TRUE(Databases() == done) << where << " the databases differ from a run without the failure";
    }
  }
  FAIL() << "still a write to fail after 100";
}

// The last write fails and so does the cut of the files back to their lengths: the answer is
// FALSE, and the next built-in on the database puts the lengths back too.
TEST_P(OneFailingWrite, AFailedWriteWhoseCutFailsTooIsCutByTheNextBuiltIn) {
  MakeDatabases();
  const FileSet before = Databases();
  bool injected = false;
  DropLockFiles();
  ASSERT_TRUE(Traced(0, &injected).starts_with("TRUE,"));
  int writes = 0;
  std::istringstream trace(tree.Read("trace.txt"));
  for (std::string line; std::getline(trace, line);)
    if (line.find(" pwrite64(") != std::string::npos && ToADatabase(line)) ++writes;
  ASSERT_GT(writes, 0);
  Restore(before);
  DropLockFiles();
  const ChildResult run =
      RunEngine(tree.root(), "op.html", "",
                {"strace", "-f", "-o", tree.Path("trace.txt"), "-e", "trace=pwrite64,ftruncate", "-e",
                 "inject=pwrite64:error=ENOSPC:when=" + std::to_string(writes), "-e", "inject=ftruncate:error=EIO"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(run.out.starts_with("FALSE,")) << run.out;
  tree.Write("next.html", "r = DBFIND('shop', '', 1, 100, 'who', 'x.dump') DISPLAY r[1,1] /DISPLAY");
  EXPECT_EQ(RunEngine(tree.root(), "next.html").out, "TRUE");
  EXPECT_EQ(Changes(before, Databases()), "");
}

INSTANTIATE_TEST_SUITE_P(RecordWrites, OneFailingWrite, ::testing::ValuesIn(kRecordWriteCases), WriteCaseName);

}  // namespace
