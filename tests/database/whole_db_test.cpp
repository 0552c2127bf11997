// Purges of damaged indexes and failed exchanges, DBSTATUS's refusals, and the member-host
// requests of the whole-database built-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/db_frame.h"
#include "files/member_host.h"
#include "language/run.h"
#include "settings/config.h"
#include "tests/database/db_fixture.h"

namespace {

// Declared ahead because the tests below call it while its body stands in the second unnamed
// namespace block; both blocks are one namespace within a source file, so the two match up.
std::vector<std::string> Rows(const std::string& db, const std::string& query);

// What the fake host was last asked. These outlive a test, so a test that checks them empties
// sent_reqtype first.
std::string sent_reqtype;
std::vector<std::string> sent_fields;

// Every member host answers TRUE.
class FakeMemberHosts final : public MemberHostLink {
 public:
  // Notes the request and answers with a fresh TRUE table, which Answer shows as "TRUE;OK". The
  // host asked for is not noted.
  bool Call(Variables&, Files&, const std::string&, const std::string& reqtype, const std::vector<std::string>& fields,
            Data** out1, Data** out2) override {
    sent_reqtype = reqtype;
    sent_fields = fields;
    *out1 = DataCreateText();
    DbSetTrue(*out1);
    *out2 = nullptr;
    return true;
  }
  bool GetFile(Variables&, Files&, const std::string&, const std::string&, long, long, std::string*, long*) override {
    return false;
  }
};

class WholeDb : public DatabaseTest {
 protected:
  // The run outlives the fixture, and hosts_ is a member of the fixture: without this reset the
  // run would keep a pointer to a destroyed object after a test that installed it.
  void TearDown() override {
    CurrentRun().files.member_hosts = &CurrentRun().services;
    DatabaseTest::TearDown();
  }
  FakeMemberHosts hosts_;
  // Runs a built-in of one database-name argument on `db`.
  std::string Run(Data* (*builtin)(const DbContext&, const Data*), const std::string& db) {
    Data* name = DataCreateString(db);
    // Answer writes a result table as text, with a comma between the cells of a row and a
    // semicolon between rows: "TRUE,5;OK" has 5 in cell (1, 0) and OK in the second row.
    std::string r = Answer(builtin(Cx(), name));
    DataFree(name);
    return r;
  }
  // A database of plain fields with records 1 to n indexed and record 2 deleted.
  void Stock(const std::string& db, int n) {
    // The third column says whether a field is searchable.
    tree.Write(db + ".conf", "WHO,STR,Y,10\nAGE,INT,Y,3\n");
    ASSERT_EQ(Run(DBCreate, db), "TRUE;OK");
    for (int i = 1; i <= n; ++i) {
      // DBAdd picks up the field values from the run's variables of the same names, so both have
      // to be set before each call.
      PutData(CurrentRun().vars, "WHO", DataCreateString("w" + std::to_string(i)));
      PutData(CurrentRun().vars, "AGE", DataCreateString(std::to_string(20 + i)));
      Data* name = DataCreateString(db);
      Data* list = DataCreateString("");
      // The answer also carries the new record's number, as in "TRUE,3;OK", so just the first four
      // characters are compared.
      ASSERT_EQ(Answer(DBAdd(Cx(), name, list)).substr(0, 4), "TRUE");
      DataFree(name);
      DataFree(list);
    }
    Data* name = DataCreateString(db);
    // Above any n the tests pass (3 or 4), so the limit leaves no record out of the index.
    Data* max = DataCreateString("100");
    Data* two = DataCreateString("2");
    ASSERT_EQ(Answer(DBIndex(Cx(), name, max)).substr(0, 4), "TRUE");
    // Deleting after indexing gives a later purge exactly one record to remove, hence the
    // "TRUE,1;OK" the tests expect.
    ASSERT_EQ(Answer(DBDelete(Cx(), name, two)), "TRUE;OK");
    for (Data* d : {name, max, two}) DataFree(d);
  }
  // Cells (c, r) of DBSTATUS's table for the listed places.
  std::string Status(const std::string& db, const std::vector<std::pair<int, int>>& cells) {
    Data* name = DataCreateString(db);
    Data* t = DBStatus(Cx(), name);
    std::string out;
    // Each cell is followed by a space, so expected strings end in one too.
    for (auto [c, r] : cells) out += t->cell(c, r) + " ";
    DataFree(t);
    DataFree(name);
    return out;
  }
};

TEST_F(WholeDb, APurgeDropsAnIndexThatNamesRecordsItDoesNotHave) {
  Stock("shop", 4);
  // The RECORD section's first entry points past the indexed records.
  std::string idx = tree.Read("shop.idx");
  // Four records exist, so 99 names none of them. The purge still has to succeed on the data file
  // and give up the index rather than carry the bad entry over.
  idx[4] = 99;
  tree.Write("shop.idx", idx);
  EXPECT_EQ(Run(DBPurge, "shop"), "TRUE,1;OK");
  EXPECT_EQ(Status("shop", {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {3, 3}}), "3 0 3 0 5 ");
  EXPECT_FALSE(tree.Exists("shop.idx"));
  // The new index is built under this name before it is moved to shop.idx, so a half-made one must
  // not stay behind either.
  EXPECT_FALSE(tree.Exists("shop.id2"));
  EXPECT_EQ(Problems("shop"), "");
}

TEST_F(WholeDb, AFailedExchangeLeavesTheDatabaseAsItWas) {
  Stock("shop", 3);
  // Both files are compared whole, so a failed purge may not change a single byte of them.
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
  // With both obstacles gone the same purge succeeds, and its count of 1 shows that the failed
  // tries left the deleted record waiting.
  EXPECT_EQ(Run(DBPurge, "shop"), "TRUE,1;OK");
  EXPECT_EQ(Problems("shop"), "");
}

// What a purge that renamed the old files aside before putting the new ones in place leaves
// when it is killed between two renames: the next reader or writer puts the database back
// together, old or new, and no temporary stays.
TEST_F(WholeDb, AnExchangeKilledBetweenItsRenamesIsPutRightByTheNextBuiltIn) {
  Stock("shop", 4);
  // One real purge supplies the contents for every state below: the old files are read before it,
  // the new ones after it.
  const std::string old_db = tree.Read("shop.db"), old_idx = tree.Read("shop.idx");
  const std::vector<std::string> rows = Rows("shop", "");
  ASSERT_EQ(Run(DBPurge, "shop"), "TRUE,1;OK");
  const std::string new_db = tree.Read("shop.db"), new_idx = tree.Read("shop.idx");
  // The deleted record shows in neither version, so the same rows are right whether the repair
  // settles on the old files or the new.
  ASSERT_EQ(Rows("shop", ""), rows);
  // An extension that is not listed means the file is absent. The pointers refer to the four
  // strings above, which must outlive the states.
  struct State {
    const char* name;
    std::map<std::string, const std::string*> files;  // extension: content
  };
  // The renames run db to tdb, idx to tdx, db2 to db, id2 to idx, and each state is the disk after
  // one more of them. In the first two there is no shop.db at all; in the last just the old files
  // remain to be cleared away.
  const std::vector<State> states = {
      {"old data file aside", {{"tdb", &old_db}, {"idx", &old_idx}, {"db2", &new_db}, {"id2", &new_idx}}},
      {"old files aside", {{"tdb", &old_db}, {"tdx", &old_idx}, {"db2", &new_db}, {"id2", &new_idx}}},
      {"new data file in place", {{"tdb", &old_db}, {"tdx", &old_idx}, {"db", &new_db}, {"id2", &new_idx}}},
      {"new files in place", {{"tdb", &old_db}, {"tdx", &old_idx}, {"db", &new_db}, {"idx", &new_idx}}},
  };
  // The built-in that runs first has to do the repair: DBSEARCH when the reader leads, DBADD when
  // the writer does.
  for (bool reader_first : {true, false})
    for (const State& state : states) {
      SCOPED_TRACE(std::string(state.name) + (reader_first ? ", reader first" : ", writer first"));
      // Clears what the previous pass left, so that the disk holds the listed files and shop.conf,
      // which is never removed.
      for (const char* ext : {"db", "idx", "db2", "id2", "tdb", "tdx"})
        std::filesystem::remove(tree.Path(std::string("shop.") + ext));
      for (const auto& [ext, content] : state.files) tree.Write("shop." + ext, *content);
      std::vector<std::string> expected = rows;
      if (!reader_first) {
        PutData(CurrentRun().vars, "WHO", DataCreateString("probe"));
        PutData(CurrentRun().vars, "AGE", DataCreateString("7"));
        Data* name = DataCreateString("shop");
        Data* list = DataCreateString("");
        // The number is 5 in all four states: Stock gave out 1 to 4, and a purge does not renumber
        // the records it keeps.
        EXPECT_EQ(Answer(DBAdd(Cx(), name, list)), "TRUE,5;OK");
        DataFree(name);
        DataFree(list);
        expected.push_back("5|probe|7|");
      }
      EXPECT_EQ(Rows("shop", ""), expected);
      EXPECT_EQ(Problems("shop"), "");
      // Checked after the search, so a writer's pass has had two built-ins run by then.
      for (const char* ext : {"db2", "id2", "tdb", "tdx"}) EXPECT_FALSE(tree.Exists(std::string("shop.") + ext)) << ext;
    }
}

TEST_F(WholeDb, StatusRefusesLongNamesAndShortDataFiles) {
  Stock("shop", 3);
  EXPECT_EQ(Run(DBStatus, std::string(251, 'a')), "FALSE;Input DB Name Too Long");
  // 250 characters is the longest name let through; it gets as far as opening the file, which does
  // not exist. One more is refused by length alone.
  EXPECT_EQ(Run(DBStatus, std::string(250, 'a')), "FALSE;error opening input DB: " + std::string(250, 'a'));
  const std::string db = tree.Read("shop.db");
  // The missing tail leaves the file shorter than its records need, which has to be reported
  // rather than read past.
  tree.Write("shop.db", db.substr(0, db.size() - 40));
  EXPECT_EQ(Run(DBStatus, "shop"), "FALSE;Bad db file");
}

TEST_F(WholeDb, MemberHostsGetTheirRequestsAndPairsAreRefused) {
  CurrentRun().files.member_hosts = &hosts_;
  // Differs from "far", so the prefix in the names below points to another host and not to this
  // one.
  CurrentRun().settings.config.MemberName = "here";
  const std::map<std::string, Data* (*)(const DbContext&, const Data*)> builtins = {
      {"dbkill", DBKill}, {"dbstatus", DBStatus}, {"dbpurge", DBPurge}};
  for (const auto& [reqtype, builtin] : builtins) {
    sent_reqtype.clear();
    EXPECT_EQ(Run(builtin, "far:/data/shop"), "TRUE;OK") << reqtype;
    EXPECT_EQ(sent_reqtype, reqtype);
    // The "far:" prefix picks the host and is taken off before the path is sent.
    EXPECT_EQ(sent_fields[0], "/data/shop");
  }
  // Emptied so that the check after the two calls can show that neither sent a request. The remote
  // name is the target in one call and the source in the other, as either place must be refused.
  sent_reqtype.clear();
  Data* remote = DataCreateString("far:/data/shop");
  Data* local = DataCreateString("shop");
  EXPECT_EQ(Answer(DBCopyFiles(Cx(), local, remote)), "FALSE;DBCOPY Does Not Support Network Databases");
  EXPECT_EQ(Answer(DBMove(Cx(), remote, local)), "FALSE;DBMOVE Does Not Support Network Databases");
  EXPECT_EQ(sent_reqtype, "");
  DataFree(remote);
  DataFree(local);
}

}  // namespace

namespace {

// Rows of DBSEARCH over every record in file order: each row's cells joined with '|'.
std::vector<std::string> Rows(const std::string& db, const std::string& query) {
  Data* name = DataCreateString(db);
  Data* q = DataCreateString(query);
  Data* zero = DataCreateString("0");
  Data* none = DataCreateString("");
  // Empty sort field and direction leave the matches in file order. The context is put together
  // from the current run because this is a free function, not a fixture method.
  Data* t = DBSearch(
      DbContext{CurrentRun().vars, CurrentRun().db, CurrentRun().settings, CurrentRun().files, CurrentRun().errors},
      name, q, zero, zero, none, none, none, none);
  std::vector<std::string> rows;
  // An ERROR table and a table of one empty cell both give no rows, so a caller cannot tell a
  // failed search from one without matches.
  if (t->first() != "ERROR" && !(t->rows == 1 && t->cols == 1 && t->first().empty()))
    for (int r = 0; r < t->rows; ++r) {
      std::string row;
      for (int c = 0; c < t->cols; ++c) row += t->cell(c, r) + "|";
      rows.push_back(row);
    }
  for (Data* d : {name, q, zero, none, t}) DataFree(d);
  return rows;
}

TEST_F(WholeDb, PurgeAndSortKeepEveryLiveRecordOfARandomDatabase) {
  tree.Write("rand.conf", "WHO,STR,Y,8\nAGE,INT,Y,3\nPRICE,FLT,Y,6\nBORN,DAT,Y,16\nPAY,DOL,Y,10\nNOTE,STR,N,12\n");
  ASSERT_EQ(Run(DBCreate, "rand"), "TRUE;OK");
  // The fixed seed gives the same number sequence on each run, and the plain remainder avoids
  // library distributions, whose results differ between implementations.
  std::mt19937 rng(7);
  // Gives 0 to n - 1; n must not be 0, which the deletion loop ensures by stopping once live is
  // empty.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::map<int, std::string> live;  // record number to its row as DBSEARCH gives it
  Data* name = DataCreateString("rand");
  Data* list = DataCreateString("");
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 40; ++i) {
      // Just 15 different names (a to e, 0 to 2) for 240 records, so sorting by WHO meets many
      // equal keys.
      const std::string who = std::string(1, static_cast<char>('a' + pick(5))) + std::to_string(pick(3));
      // BORN runs from 01 to 09 and from 10 to 18, so each value is a valid date of exactly 16
      // characters, such as "03/15/1999 10:00".
      const std::string age = std::to_string(pick(60)), price = std::to_string(pick(100)) + ".5",
                        born = "0" + std::to_string(1 + pick(9)) + "/1" + std::to_string(pick(9)) + "/1999 10:00",
                        pay = std::to_string(pick(500)), note = "n" + std::to_string(pick(1000));
      // Spelling out the first pair fixes the element type of the list; the braced ones after it
      // convert to that type.
      for (auto [f, v] :
           {std::pair{"WHO", who}, {"AGE", age}, {"PRICE", price}, {"BORN", born}, {"PAY", pay}, {"NOTE", note}})
        PutData(CurrentRun().vars, f, DataCreateString(v));
      Data* added = DBAdd(Cx(), name, list);
      const int number = std::stoi(added->cell(1, 0));
      DataFree(added);
      // The key is what counts: it tells which numbers can still be deleted and how many rows a
      // search must find.
      live[number] = "";
    }
    // Rounds 1, 3 and 5 add and delete without indexing again, so the last purge meets records
    // added since the last DBIndex.
    if (round % 2 == 0) {
      Data* max = DataCreateString(std::to_string(20 + pick(40)));
      ASSERT_EQ(Answer(DBIndex(Cx(), name, max)).substr(0, 4), "TRUE");
      DataFree(max);
    }
    for (int k = 0; k < 12 && !live.empty(); ++k) {
      auto it = std::next(live.begin(), pick(static_cast<int>(live.size())));
      Data* number = DataCreateString(std::to_string(it->first));
      ASSERT_EQ(Answer(DBDelete(Cx(), name, number)), "TRUE;OK");
      DataFree(number);
      live.erase(it);
    }
    if (round == 3) { ASSERT_EQ(Run(DBPurge, "rand").substr(0, 5), "TRUE,"); }
  }
  std::vector<std::string> before = Rows("rand", "");
  ASSERT_EQ(before.size(), live.size());
  // Each round deletes 12 records and the purge in round 3 removed those of rounds 0 to 3, so
  // rounds 4 and 5 leave 2 * 12 = 24.
  EXPECT_EQ(Run(DBPurge, "rand"), "TRUE,24;OK");
  EXPECT_EQ(Problems("rand"), "");
  std::vector<std::string> after = Rows("rand", "");
  // Record numbers, values and file order must all survive the purge, since each row begins with
  // its number.
  EXPECT_EQ(after, before);
  // More than the 168 records left (6 * 40 added, 6 * 12 deleted). Indexing them must not change
  // what a search returns.
  Data* max = DataCreateString("1000");
  ASSERT_EQ(Answer(DBIndex(Cx(), name, max)).substr(0, 4), "TRUE");
  EXPECT_EQ(Rows("rand", ""), before);
  // Sorted copies by every searchable field, both ways, of a selection and of everything.
  for (const char* field : {"RECORD", "WHO", "AGE", "PRICE", "BORN", "PAY"})
    for (const char* down : {"N", "Y"}) {
      SCOPED_TRACE(std::string(field) + down);
      Data* in = DataCreateString("rand");
      // All twelve passes copy to this one name, so each copy has to replace the one before it
      // completely.
      Data* out = DataCreateString("sorted");
      Data* query = DataCreateString("age > 20");
      Data* f = DataCreateString(field);
      Data* d = DataCreateString(down);
      ASSERT_EQ(Answer(DBCopy(Cx(), in, out, query, f, d)), "TRUE;OK");
      EXPECT_EQ(Problems("sorted"), "");
      Data* query_sorted = DataCreateString("age > 20");
      Data* start = DataCreateString("0");
      Data* none = DataCreateString("");
      // The same selection and order asked of the source directly is the yardstick for the copy.
      Data* expected = DBSearch(Cx(), in, query_sorted, start, start, f, d, none, none);
      std::vector<std::string> want;
      for (int r = 0; r < expected->rows; ++r) {
        std::string row;
        for (int c = 0; c < expected->cols; ++c) row += expected->cell(c, r) + "|";
        want.push_back(row);
      }
      // Read without a sort field, so the copy's own file order must be the sorted order, with the
      // source's record numbers kept.
      EXPECT_EQ(Rows("sorted", ""), want);
      for (Data* x : {in, out, query, f, d, query_sorted, start, none, expected}) DataFree(x);
    }
  for (Data* x : {name, list, max}) DataFree(x);
}

}  // namespace
