// A run keeps the files of a database it writes open between built-ins: every write still sees
// what other processes did to the database meanwhile, and never writes into a file that its
// name no longer leads to.
#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/db_locks.h"
#include "language/run.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

class KeptFiles : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    tree.Write("shop.conf", "WHO,STR,Y,12\n");
    tree.Write("dump.html", "x = DBFIND('shop', '', 1, 1000, 'record who', 'all.txt') DISPLAY x[1,1] /DISPLAY");
  }
  // One DBADD of this process, the way a page's run makes it.
  std::string Add(const std::string& who) {
    PutData(CurrentRun().vars, "WHO", DataCreateString(who));
    Data* name = DataCreateString("shop");
    Data* none = DataCreateString("");
    std::string answer = Answer(DBAdd(CurrentRun().vars, Db(), CurrentRun().files, CurrentRun().errors, name, none));
    DataFree(name);
    DataFree(none);
    return answer;
  }
  // Another process's page.
  std::string Other(const std::string& page) {
    tree.Write("other.html", page);
    return RunEngine(tree.root(), "other.html").out;
  }
  // The live records as "number:who ...", or what the search answered.
  std::string Dump() {
    RemoveFile(Path("all.txt"));
    std::string out = RunEngine(tree.root(), "dump.html").out;
    if (out != "TRUE") return out;
    std::string all;
    for (const auto& line : CompleteCsvLines(tree.Read("all.txt"))) all += (all.empty() ? "" : " ") + line[0] + ":" + line[1];
    return all;
  }
};

TEST_F(KeptFiles, EachWriteSeesWhatOtherProcessesDid) {
  struct Case {
    const char* what;
    const char* other;   // the other process's pages, between this process's two adds
    const char* second;  // this process's second add answers
    const char* after;   // the live records then
    const char* schema = "WHO,STR,Y,12\n";  // the schema then written for it
    const char* then = "";                   // and its next page
  } cases[] = {
      {"an add", "who = 'b' r = DBADD('shop')", "TRUE,3;OK", "1:a 2:b 3:c"},
      {"a delete and an index build", "r = DBDELETE('shop', '1') r = DBINDEX('shop', 10)", "TRUE,2;OK", "2:c"},
      {"a purge, which puts a new file in place", "r = DBDELETE('shop', '1') r = DBPURGE('shop')", "TRUE,2;OK", "2:c"},
      {"a new database under the name, with another field before WHO", "", "TRUE,1;OK", "1:c", "N,INT,N,4\nWHO,STR,Y,12\n",
       "r = DBCREATE('shop')"},
      {"a move away, and a new database under the name", "r = DBMOVE('shop', 'gone')", "TRUE,1;OK", "1:c", "WHO,STR,Y,12\n",
       "r = DBCREATE('shop')"},
      {"a kill", "r = DBKILL('shop')", "FALSE;error opening DB: shop.db", "ERROR"},
  };
  for (const auto& c : cases) {
    tree.Write("shop.conf", "WHO,STR,Y,12\n");
    ASSERT_EQ(Other("r = DBKILL('gone') r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY"), "TRUE");
    ASSERT_EQ(Add("a"), "TRUE,1;OK") << c.what;
    Other(c.other);
    tree.Write("shop.conf", c.schema);
    Other(c.then);
    EXPECT_EQ(Add("c"), c.second) << c.what;
    if (IsRegularFile(Path("shop.db"))) {
      EXPECT_EQ(Problems("shop"), "") << c.what;
    }
    EXPECT_EQ(Dump(), c.after) << c.what;
  }
  EXPECT_FALSE(IsRegularFile(Path("shop.db"))) << "the write after the kill made no database";
}

TEST_F(KeptFiles, ALockFileReplacedUnderItsNameIsNotTheOneLocked) {
  // The lock file this process keeps open stops being the one under its name; another holder
  // locks the one made anew there. Moved aside, the old file is still linked somewhere.
  struct Case {
    const char* what;
    bool (*away)(const std::string& path);
  } cases[] = {
      {"removed", [](const std::string& path) { return RemoveFile(path); }},
      {"renamed aside", [](const std::string& path) { return RenameReplace(path, path + ".old"); }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Other("r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY"), "TRUE");
    ASSERT_EQ(Add("a"), "TRUE,1;OK") << c.what;
    ASSERT_TRUE(c.away(Path("shop.lck"))) << c.what;
    ByteRangeLock other;
    ASSERT_TRUE(other.Open(Path("shop.lck")));
    ASSERT_TRUE(other.TryLock());
    static ByteRangeLock* holder;
    static int waits;
    holder = &other;
    waits = 0;
    SetDbLockSleep(Db().locktable, [] {
      // The write waits for the holder, who lets go after a few seconds.
      if (++waits == 3) holder->Unlock();
    });
    EXPECT_EQ(Add("b"), "TRUE,2;OK") << c.what;
    SetDbLockSleep(Db().locktable, nullptr);
    EXPECT_EQ(waits, 3) << c.what;
    EXPECT_EQ(Dump(), "1:a 2:b") << c.what;
  }
}

}  // namespace
