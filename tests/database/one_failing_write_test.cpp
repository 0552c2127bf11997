// Each record write built-in with one failing write, at each of its writes in turn: strace makes
// the Nth pwrite of a real karvis run fail with ENOSPC, for N = 1, 2, ... until a run makes no
// Nth. An answer FALSE leaves the databases as they were (records written past the counted ones
// aside: they are no records), TRUE leaves them as a run without the failure does, and the
// checker accepts them either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

// Records 1 to 6 indexed and 7 to 9 added, 2 and 8 deleted; record 4 edited to QTY 44 and its
// old copy's marks taken back afterwards (an edit killed half-way), so two copies of it are
// live, the newest an added record. MEMO feeds the word index of KEYS.
constexpr const char* kMake =
    "r = DBCREATE('shop') FOR NAME=i VALUE=1 TO 9 DO who = CONCAT('w', i) qty = i note = 'n' memo = CONCAT('word', i) "
    "r = DBADD('shop') IF i = 6 DO r = DBINDEX('shop', 10) /IF /FOR "
    "r = DBDELETE('shop', '2') r = DBDELETE('shop', '8') qty = 44 r = DBEDIT('shop', '4', 'QTY') "
    "r = DBCREATE('other') who = 'o1' qty = 1 r = DBADD('other') who = 'o2' r = DBADD('other') r = DBINDEX('other', 10) "
    "r = DBDELETE('other', '1') DISPLAY r[1,1] /DISPLAY";

struct WriteCase {
  const char* name;
  const char* code;  // leaves the results table in r
};

const WriteCase kCases[] = {
    {"DbaddAppends", "who = 'a' qty = 5 memo = 'new words' r = DBADD('shop')"},
    {"DbeditOfAnIndexedRecord", "who = 'e' qty = 33 r = DBEDIT('shop', '3', 'WHO QTY')"},
    {"DbeditOfAnAddedRecord", "who = 'e' qty = 33 r = DBEDIT('shop', '7', 'WHO QTY')"},
    {"DbeditOfARecordLiveTwice", "who = 'e' qty = 33 r = DBEDIT('shop', '4', 'WHO QTY')"},
    {"DbdeleteOfAnIndexedRecord", "r = DBDELETE('shop', '3')"},
    {"DbdeleteOfAnAddedRecord", "r = DBDELETE('shop', '7')"},
    {"DbdeleteOfARecordLiveTwice", "r = DBDELETE('shop', '4')"},
    {"DbpokeOfAPlainField", "r = DBPOKE('shop', '3', 'NOTE', 'p')"},
    {"DbremoveOfEveryRecord", "r = DBREMOVE('shop', 'QTY > 0')"},
    {"DbsearchdeleteOfSomeRecords", "r = DBSEARCHDELETE('shop', 'QTY = 3 OR QTY = 9')"},
    {"DbfillOfASearchableField", "r = DBFILL('shop', 'QTY > 0', 'WHO', 'zz')"},
    {"DbfillOfAGroupMember", "r = DBFILL('shop', 'QTY > 0', 'MEMO', 'zz')"},
    {"DbfillOfAPlainField", "r = DBFILL('shop', 'QTY > 0', 'NOTE', 'zz')"},
    {"DbimportAppends", "r = DBIMPORT('shop', 'in.csv', ',', 'who,qty', 'N')"},
    {"DbtransferAppends", "r = DBTRANSFER('other', 'shop', 'WHO QTY', 'N')"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

using FileSet = std::map<std::string, std::string>;  // name: bytes

class OneFailingWrite : public DatabaseTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // The files of the two databases, lock files aside.
  FileSet Databases() const {
    FileSet files;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
      const std::string name = entry.path().filename().string();
      if ((name.rfind("shop", 0) == 0 || name.rfind("other", 0) == 0) && entry.path().extension() != ".lck")
        files[name] = tree.Read(name);
    }
    return files;
  }
  void Restore(const FileSet& files) const {
    for (const auto& [name, bytes] : Databases()) std::filesystem::remove(tree.Path(name));
    for (const auto& [name, bytes] : files) tree.Write(name, bytes);
  }
  // A run of the page under strace with the Nth pwrite failing (none for 0): the page's answer,
  // and whether the failure was made. Every write to a database's file must be a pwrite, or
  // the failures would miss it.
  std::string Traced(int n, bool* injected) {
    std::vector<std::string> strace{"strace", "-f", "-y", "-o", tree.Path("trace.txt"), "-e",
                                    "trace=write,writev,pwrite64,pwritev,pwritev2"};
    if (n > 0) strace.insert(strace.end(), {"-e", "inject=pwrite64:error=ENOSPC:when=" + std::to_string(n)});
    ChildResult run = RunEngine(tree.root(), "op.html", "", strace);
    EXPECT_EQ(run.exit_code, 0) << "failing write " << n << ": " << run.out;
    *injected = false;
    std::istringstream trace(tree.Read("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
      if (line.find("(INJECTED)") != std::string::npos) *injected = true;
      const bool database = line.find("/shop") != std::string::npos || line.find("/other") != std::string::npos;
      if (database && line.find(" pwrite64(") == std::string::npos) ADD_FAILURE() << "a write pwrite does not make: " << line;
    }
    return run.out;
  }
  // What differs between the databases before and after a refused write, empty for nothing.
  static std::string Changes(const FileSet& before, const FileSet& after) {
    std::string changes;
    for (const auto& [name, bytes] : after) {
      auto was = before.find(name);
      if (was == before.end()) changes += " " + name + " made;";
      else if (name.ends_with(".db") ? bytes.compare(0, was->second.size(), was->second) != 0 : bytes != was->second)
        changes += " " + name + " changed;";
    }
    for (const auto& [name, bytes] : before)
      if (!after.count(name)) changes += " " + name + " removed;";
    return changes;
  }
};

TEST_P(OneFailingWrite, FalseLeavesTheDatabasesAsTheyWereAndTrueAsAsked) {
  tree.Write("shop.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\nNOTE,STR,N,10\nMEMO,STR,N,20\nKEYS,GRP,MEMO\n");
  tree.Write("other.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\n");
  tree.Write("in.csv", "i1,11\ni2,12\ni3,13\n");
  tree.Write("make.html", kMake);
  ASSERT_EQ(RunEngine(tree.root(), "make.html").out, "TRUE");
  UnmarkDeleted("shop", 3);
  ASSERT_EQ(Problems("shop"), "");
  tree.Write("op.html", std::string(GetParam().code) + " DISPLAY r[1,1] + ',' + r[2,1] + ',' + r[1,2] /DISPLAY");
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

INSTANTIATE_TEST_SUITE_P(RecordWrites, OneFailingWrite, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteCase>& c) { return c.param.name; });

}  // namespace
