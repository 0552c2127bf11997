// Purges of damaged indexes and failed exchanges, DBSTATUS's refusals, and the member-host
// requests of the whole-database built-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "settings/config.h"
#include "tests/database/db_fixture.h"

namespace {

std::string sent_reqtype;
std::array<std::string, 7> sent_fields;

int FakeCluster(const std::string&, const std::string& reqtype, const std::array<std::string, 7>& fields, Data** out1, Data** out2) {
  sent_reqtype = reqtype;
  sent_fields = fields;
  *out1 = DataCreateText();
  DbSetTrue(*out1);
  *out2 = nullptr;
  return 0;
}

class WholeDb : public DatabaseTest {
 protected:
  void TearDown() override {
    database_hooks = DatabaseHooks();
    DatabaseTest::TearDown();
  }
  // Runs a built-in of one database-name argument on `db`.
  std::string Run(Data* (*builtin)(const Data*), const std::string& db) {
    Data* name = DataCreateString(db, "test");
    std::string r = Answer(builtin(name));
    DataFree(name, "test");
    return r;
  }
  // A database of plain fields with records 1 to n indexed and record 2 deleted.
  void Stock(const std::string& db, int n) {
    tree.Write(db + ".conf", "WHO,STR,Y,10\nAGE,INT,Y,3\n");
    ASSERT_EQ(Run(DBCreate, db), "TRUE;OK");
    for (int i = 1; i <= n; ++i) {
      PutData("WHO", DataCreateString("w" + std::to_string(i), "test"));
      PutData("AGE", DataCreateString(std::to_string(20 + i), "test"));
      Data* name = DataCreateString(db, "test");
      Data* list = DataCreateString("", "test");
      ASSERT_EQ(Answer(DBAdd(name, list)).substr(0, 4), "TRUE");
      DataFree(name, "test");
      DataFree(list, "test");
    }
    Data* name = DataCreateString(db, "test");
    Data* max = DataCreateString("100", "test");
    Data* two = DataCreateString("2", "test");
    ASSERT_EQ(Answer(DBIndex(name, max)).substr(0, 4), "TRUE");
    ASSERT_EQ(Answer(DBDelete(name, two)), "TRUE;OK");
    for (Data* d : {name, max, two}) DataFree(d, "test");
  }
  // Cells (c, r) of DBSTATUS's table for the listed places.
  std::string Status(const std::string& db, const std::vector<std::pair<int, int>>& cells) {
    Data* name = DataCreateString(db, "test");
    Data* t = DBStatus(name);
    std::string out;
    for (auto [c, r] : cells) out += t->cell(c, r) + " ";
    DataFree(t, "test");
    DataFree(name, "test");
    return out;
  }
};

TEST_F(WholeDb, APurgeDropsAnIndexThatNamesRecordsItDoesNotHave) {
  Stock("shop", 4);
  // The RECORD section's first entry points past the indexed records.
  std::string idx = tree.Read("shop.idx");
  idx[4] = 99;
  tree.Write("shop.idx", idx);
  EXPECT_EQ(Run(DBPurge, "shop"), "TRUE,1;OK");
  EXPECT_EQ(Status("shop", {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {3, 3}}), "3 0 3 0 5 ");
  EXPECT_FALSE(tree.Exists("shop.idx"));
  EXPECT_FALSE(tree.Exists("shop.id2"));
  EXPECT_EQ(Problems("shop"), "");
}

TEST_F(WholeDb, AFailedExchangeLeavesTheDatabaseAsItWas) {
  Stock("shop", 3);
  const std::string db = tree.Read("shop.db"), idx = tree.Read("shop.idx");
  // A directory in the way of the old data file's temporary name.
  tree.Write("shop.tdb/keep", "x");
  EXPECT_EQ(Run(DBPurge, "shop"), "FALSE,0;error renaming old db file");
  EXPECT_EQ(tree.Read("shop.db"), db);
  EXPECT_EQ(tree.Read("shop.idx"), idx);
  EXPECT_EQ(Problems("shop"), "");
  // In the way of the old index's: the data file is put back.
  std::filesystem::remove_all(tree.Path("shop.tdb"));
  tree.Write("shop.tdx/keep", "x");
  EXPECT_EQ(Run(DBPurge, "shop"), "FALSE,0;error renaming old idx file");
  EXPECT_EQ(tree.Read("shop.db"), db);
  EXPECT_EQ(tree.Read("shop.idx"), idx);
  std::filesystem::remove_all(tree.Path("shop.tdx"));
  EXPECT_EQ(Run(DBPurge, "shop"), "TRUE,1;OK");
  EXPECT_EQ(Problems("shop"), "");
}

TEST_F(WholeDb, StatusRefusesLongNamesAndShortDataFiles) {
  Stock("shop", 3);
  EXPECT_EQ(Run(DBStatus, std::string(251, 'a')), "FALSE;Input DB Name Too Long");
  EXPECT_EQ(Run(DBStatus, std::string(250, 'a')), "FALSE;error opening input DB: " + std::string(250, 'a'));
  const std::string db = tree.Read("shop.db");
  tree.Write("shop.db", db.substr(0, db.size() - 40));
  EXPECT_EQ(Run(DBStatus, "shop"), "FALSE;Bad db file");
}

TEST_F(WholeDb, MemberHostsGetTheirRequestsAndPairsAreRefused) {
  database_hooks.call_cluster = FakeCluster;
  engine_config.MemberName = "here";
  const std::map<std::string, Data* (*)(const Data*)> builtins = {{"dbkill", DBKill}, {"dbstatus", DBStatus}, {"dbpurge", DBPurge}};
  for (const auto& [reqtype, builtin] : builtins) {
    sent_reqtype.clear();
    EXPECT_EQ(Run(builtin, "far:/data/shop"), "TRUE;OK") << reqtype;
    EXPECT_EQ(sent_reqtype, reqtype);
    EXPECT_EQ(sent_fields[0], "/data/shop");
  }
  sent_reqtype.clear();
  Data* remote = DataCreateString("far:/data/shop", "test");
  Data* local = DataCreateString("shop", "test");
  EXPECT_EQ(Answer(DBCopyFiles(local, remote)), "FALSE;DBCOPY Does Not Support Network Databases");
  EXPECT_EQ(Answer(DBMove(remote, local)), "FALSE;DBMOVE Does Not Support Network Databases");
  EXPECT_EQ(sent_reqtype, "");
  DataFree(remote, "test");
  DataFree(local, "test");
}

}  // namespace
