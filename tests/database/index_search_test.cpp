// Index builds, term searches over indexed and added records, and the checker's findings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/db_header.h"
#include "database/db_open.h"
#include "database/index_entries.h"
#include "database/key_values.h"
#include "database/le_fields.h"
#include "database/query.h"
#include "database/record_bits.h"
#include "database/term_search.h"
#include "language/run.h"
#include "tests/database/db_fixture.h"
#include "tests/support/child_run.h"

namespace {

// Wraps the builtins so that tests pass plain strings and compare one string back: the cells of
// the answer's first row joined by commas, then a semicolon and the message, as in "TRUE,4,2;OK".
class DbIndex : public DatabaseTest {
 protected:
  Data* Text(const std::string& s) { return DataCreateString(s); }
  std::string Create(const std::string& db, const std::string& schema) {
    tree.Write(db + ".conf", schema);
    Data* name = Text(db);
    std::string r = Answer(DBCreate(Cx(), name));
    DataFree(name);
    return r;
  }
  // Sets each value as a page variable named like its field and passes the names as the field
  // list: WHO and AGE give "AGE WHO ", in the map's order. Records are numbered from 1 in the
  // order they are added.
  std::string Add(const std::string& db, const std::map<std::string, std::string>& values) {
    std::string list;
    for (const auto& [field, value] : values) {
      PutData(CurrentRun().vars, field, Text(value));
      list += field + " ";
    }
    Data* name = Text(db);
    Data* fields = Text(list);
    std::string r = Answer(DBAdd(Cx(), name, fields));
    DataFree(name);
    DataFree(fields);
    return r;
  }
  // `max` bounds how many added records this build takes in. The answer counts those it took and
  // those still left: six records and a max of 4 give "TRUE,4,2;OK".
  std::string Index(const std::string& db, const std::string& max) {
    Data* name = Text(db);
    Data* m = Text(max);
    std::string r = Answer(DBIndex(Cx(), name, m));
    DataFree(name);
    DataFree(m);
    return r;
  }
  std::string Delete(const std::string& db, const std::string& number) {
    Data* name = Text(db);
    Data* n = Text(number);
    std::string r = Answer(DBDelete(Cx(), name, n));
    DataFree(name);
    DataFree(n);
    return r;
  }
};

// Covers string, integer, float, date and dollar fields. The terms below reach NOTE through KEYS,
// the word group over WHO and NOTE. The record length worked out in
// TheCheckerFindsBrokenInvariants depends on these widths.
const char kSchema[] =
    "WHO,STR,Y,10\nAGE,INT,Y,3\nPRICE,FLT,Y,6\nBORN,DAT,Y,16\nPAY,DOL,Y,10\nNOTE,STR,N,20\nKEYS,GRP,WHO NOTE\n";

struct Term {
  const char* field;
  const char* op;
  std::string value;
  std::set<int> numbers;  // record numbers; empty with `error` set for a refused term
  const char* error = nullptr;
};

// Runs one table of terms over the same six records while they move from added to indexed, and
// again over the file states a killed build can leave. The expected hits never change, so a
// difference between the index path and the scan of added records shows up as a failure.
TEST_F(DbIndex, TermsFindIndexedAndAddedRecordsAlike) {
  ASSERT_EQ(Create("shop", kSchema), "TRUE;OK");
  const std::vector<std::map<std::string, std::string>> rows = {
      {{"WHO", "Smith"}, {"AGE", "30"}, {"PRICE", "1.5"}, {"BORN", "1/1/2000"}, {"PAY", "$10.00"}, {"NOTE", "red car"}},
      {{"WHO", "SMITHSON"}, {"AGE", "40"}, {"PRICE", "2.5"}, {"BORN", "2/1/2000"}, {"PAY", "20"}, {"NOTE", "blue car"}},
      {{"WHO", "smith"}, {"AGE", "25"}, {"PRICE", "0.5"}, {"BORN", "12/31/1999"}, {"PAY", "5.5"}, {"NOTE", "red bike"}},
      {{"WHO", "Jones"},
       {"AGE", "35"},
       {"PRICE", "3.5"},
       {"BORN", "1/1/2001"},
       {"PAY", "$100"},
       {"NOTE", "international trade"}},
      {{"WHO", "Brown"}, {"AGE", "45"}, {"PRICE", "1.5"}, {"BORN", "3/3/2003"}, {"PAY", "7"}, {"NOTE", "red car wash"}},
      {{"WHO", "Smith"},
       {"AGE", "30"},
       {"PRICE", "9"},
       {"BORN", "1/1/1999"},
       {"PAY", "0"},
       {"NOTE", "o'brien's cat-food"}},
  };
  for (const auto& row : rows) ASSERT_EQ(Add("shop", row).substr(0, 5), "TRUE,");
  // For WHO, "=" takes the whole value, "~" its beginning and "~~" any part: SMITH finds 1, 3 and
  // 6, and "~" adds SMITHSON, record 2. On KEYS the same applies word by word: "~" with B finds
  // blue, bike and Brown, but not O'BRIEN'S. INTERNATIONALLY finds record 4, which holds
  // "international", so long words may match without being equal. A text without any word, "!!!",
  // finds nothing and is no error, unlike an operator the field type does not support.
  const Term terms[] = {
      {"WHO", "=", "SMITH", {1, 3, 6}},
      {"WHO", "~", "SMITH", {1, 2, 3, 6}},
      {"WHO", "~~", "MIT", {1, 2, 3, 6}},
      {"WHO", "=", "SMITHSONIAN", {}},
      {"WHO", "<", "X", {}, "Operation not supported for string field"},
      {"AGE", ">", "30", {2, 4, 5}},
      {"AGE", "=", "30", {1, 6}},
      {"AGE", "<>", "30", {2, 3, 4, 5}},
      {"AGE", "<>", "99", {1, 2, 3, 4, 5, 6}},
      {"AGE", "<", "30", {3}},
      {"AGE", "<=", "30", {1, 3, 6}},
      {"AGE", ">=", "35", {2, 4, 5}},
      {"AGE", "<", "0", {}},
      {"AGE", ">", "99", {}},
      {"AGE", "~", "3", {}, "Operation not supported for integer field"},
      {"PRICE", "=", "1.5", {1, 5}},
      {"PRICE", ">", "2", {2, 4, 6}},
      {"PRICE", "<=", "0.5", {3}},
      {"PRICE", "~", "1", {}, "Operation not supported for float field"},
      {"BORN", "<", "1/1/2000", {3, 6}},
      {"PAY", ">=", "$10", {1, 2, 4}},
      {"KEYS", "=&", "RED CAR", {1, 5}},
      {"KEYS", "~|", "CA", {1, 2, 5, 6}},
      {"KEYS", "=", "INTERNATIONALLY", {4}},
      {"KEYS", "=", "O'BRIEN'S", {6}},
      {"KEYS", "~", "B", {2, 3, 5}},
      {"KEYS", "=", "!!!", {}},
      {"KEYS", "~~", "RED", {}, "Operation not supported for fileindex field"},
  };
  // Opens and closes the database on each call, because the files are rebuilt or replaced between
  // calls and the header and index must be read afresh.
  auto run = [&](const char* when) {
    ASSERT_TRUE(OpenDatabase(Cx(), "shop", RandomAccessFile::kRead, "no %s")) << RunErrors().errmsg;
    OpenIndex(Db(), CurrentRun().settings, CurrentRun().files, "shop", RandomAccessFile::kRead);
    for (const auto& t : terms) {
      const int f = Db().dbstate.FindField(t.field);
      // One bit for each record, indexed and added together; a set sized by the indexed count
      // alone would have no room for hits among the added ones.
      RecordBitSet bits(Db().dbstate.total_records());
      bool ok;
      // Strings, floats and word groups each have their own search. The remaining types here,
      // integer, date and dollar, share the integer search.
      const unsigned char type = Db().dbstate.fields[static_cast<std::size_t>(f)].type;
      if (type == 1) ok = ssearch(Db(), CurrentRun().errors, f, t.op, t.value, bits);
      else if (type == 3) ok = fsearch(Db(), CurrentRun().errors, f, t.op, ReadDecimalPrefix(t.value), bits);
      else if (type == 6) ok = msearch(Cx(), f, t.op, t.value, bits, "shop");
      else {
        // The term's text becomes an integer key by the field's own rules, which is how "1/1/2000"
        // and "$10" can be compared by the same code as an age.
        std::int32_t key = 0;
        ASSERT_TRUE(AddedIntegerKey(Db().dbstate, CurrentRun().errors, f, t.value, &key));
        ok = isearch(Db(), CurrentRun().errors, f, t.op, key, bits);
      }
      const std::string what = std::string(when) + ": " + t.field + " " + t.op + " " + t.value;
      if (t.error) {
        EXPECT_FALSE(ok) << what;
        EXPECT_EQ(RunErrors().errmsg, t.error) << what;
        continue;
      }
      EXPECT_TRUE(ok) << what << ": " << RunErrors().errmsg;
      std::set<int> found;
      // Bits count positions from 0 and record numbers start at 1, so bit 0 is record 1.
      for (std::int64_t n = 0; n < bits.records(); ++n)
        if (bits.RecordSelected(n)) found.insert(static_cast<int>(n + 1));
      EXPECT_EQ(found, t.numbers) << what;
    }
    CloseDatabase(Db());
  };
  run("all added");
  ASSERT_EQ(Index("shop", "4"), "TRUE,4,2;OK");
  run("four indexed");
  // Kept from the state with four records indexed, to be put back below beside files of the later
  // build.
  const std::string db = tree.Read("shop.db"), idx = tree.Read("shop.idx");
  ASSERT_EQ(Index("shop", "9"), "TRUE,2,0;OK");
  run("all indexed");
  EXPECT_EQ(Problems("shop"), "");
  // A build killed before it wrote its counters: after it replaced the word sub-index, and
  // after it replaced the index too. Both read as before, and the checker accepts them.
  const std::string built = tree.Read("shop.idx");
  // The header again counts four indexed records and the index holds four, while the word
  // sub-index already covers six.
  tree.Write("shop.db", db);
  tree.Write("shop.idx", idx);
  run("killed after the word sub-index");
  EXPECT_EQ(Problems("shop"), "");
  // Now the index covers six records as well, and only the header still says four.
  tree.Write("shop.idx", built);
  run("killed after the index");
  EXPECT_EQ(Problems("shop"), "");
  tree.Write("shop.idx", built + "x");
  EXPECT_NE(Problems("shop"), "") << "an index of a size no build leaves";
  // The next build takes that index for none and indexes every record anew.
  tree.Write("shop.idx", built);
  // All six records are taken, not just the two the header counts as added: the index in place was
  // not extended.
  ASSERT_EQ(Index("shop", "9"), "TRUE,6,0;OK");
  run("built again");
  EXPECT_EQ(Problems("shop"), "");
}

// The same rows and deletes go into two databases, one indexed at the end and the other in small
// steps. Their files must match byte for byte, so merging new entries into an index has to order
// equal keys just as a single build does.
TEST_F(DbIndex, OneBuildAndManySmallOnesGiveTheSameIndex) {
  std::mt19937 random(7);
  // With 60 rows drawn from so few values, equal keys are frequent, which puts the order among
  // ties to the test. The mixed case, apostrophe and star exercise the making of keys.
  const char* words[] = {"red", "blue", "car", "bike", "Smith", "smith", "o'neil", "x*y"};
  ASSERT_EQ(Create("one", kSchema), "TRUE;OK");
  ASSERT_EQ(Create("many", kSchema), "TRUE;OK");
  for (int i = 0; i < 60; ++i) {
    std::map<std::string, std::string> row = {
        {"WHO", words[random() % 8]},
        {"AGE", std::to_string(random() % 5)},
        {"PRICE", std::to_string(random() % 3) + ".5"},
        {"BORN", std::to_string(1 + random() % 12) + "/1/2000"},
        {"PAY", std::to_string(random() % 4)},
        {"NOTE", std::string(words[random() % 8]) + " " + words[random() % 8]},
    };
    ASSERT_EQ(Add("one", row).substr(0, 4), "TRUE");
    ASSERT_EQ(Add("many", row).substr(0, 4), "TRUE");
    // Each build takes 5 of the 7 records added since the last one, so some are always left over
    // for a later build.
    if (i % 7 == 6) { ASSERT_EQ(Index("many", "5").substr(0, 4), "TRUE"); }
    // The record deleted is one that "many" has not indexed yet: at i = 10 it is record 7, while
    // the single build so far took 5. A later build must therefore carry the deletion into the
    // index.
    if (i % 11 == 10) {
      ASSERT_EQ(Delete("one", std::to_string(i - 3)), "TRUE;OK");
      ASSERT_EQ(Delete("many", std::to_string(i - 3)), "TRUE;OK");
    }
  }
  ASSERT_EQ(Index("many", "1000").substr(0, 4), "TRUE");
  // The count is 60 although five records are deleted: deleted records are indexed too.
  ASSERT_EQ(Index("one", "1000"), "TRUE,60,0;OK");
  EXPECT_EQ(tree.Read("one.idx"), tree.Read("many.idx"));
  EXPECT_EQ(tree.Read("one-KEYS.idx"), tree.Read("many-KEYS.idx"));
  EXPECT_EQ(tree.Read("one.db"), tree.Read("many.db"));
  EXPECT_EQ(Problems("one"), "");
  EXPECT_EQ(Problems("many"), "");
}

TEST(TextKeyOrder, AnExactValueComparesAsIfBlankPaddedToTheKey) {
  // Positive: the value sorts before the key. The key ends at its zero byte.
  struct Case {
    std::string value, key;
    // The shorter side counts as filled with blanks. "AB" sorts after "AB\x01", because a blank is
    // greater than \x01, and before "AB  \x7f". The case with \xe9 needs bytes compared as
    // unsigned; as a signed char it would sort below the blank.
    int order;
  } cases[] = {
      {"AB", "AB", 0},      {"AB", "AB   ", 0},    {"AB", std::string("AB \0Z", 5), 0},
      {"", "  ", 0},        {"", "A", 1},          {"AB", "ABC", 1},
      {"AB", "AB\x01", -1}, {"AB", "AB  \x7f", 1}, {"ABC", "AB", -1},
      {"A B", "A", -1},     {"AB", "AC  ", 1},     {"B", "A   ", -1},
      {"AB", "AB\xe9", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Exmystrcmp(c.value, c.key), c.order) << c.value << " / " << c.key;
}

TEST_F(DbIndex, DeleteBitmapSizesAtTheirBoundaries) {
  // RECORD alone: 8-byte entries; the bitmap follows ((N / 8) + 1) / 4 + 1 words.
  for (int n : {2, 23, 24, 55, 56}) {
    const std::string db = "b" + std::to_string(n);
    ASSERT_EQ(Create(db, ""), "TRUE;OK");
    for (int i = 0; i < n; ++i) ASSERT_EQ(Add(db, {}).substr(0, 4), "TRUE");
    // The last record is deleted before the build, so the build itself has to set the bit nearest
    // the bitmap's end.
    ASSERT_EQ(Delete(db, std::to_string(n)), "TRUE;OK");
    ASSERT_EQ(Index(db, "100").substr(0, 4), "TRUE");
    EXPECT_EQ(tree.Read(db + ".idx").size(), static_cast<std::size_t>(8 * n + 4 * BitBuffLongs(n))) << n;
    EXPECT_EQ(Problems(db), "") << n;
    // Deleting an indexed record sets its bit.
    ASSERT_EQ(Delete(db, "1"), "TRUE;OK");
    EXPECT_EQ(Problems(db), "") << n;
  }
}

TEST_F(DbIndex, MissingIndexFilesAreRebuilt) {
  ASSERT_EQ(Create("shop", kSchema), "TRUE;OK");
  for (const char* who : {"ann", "bob", "cy"})
    ASSERT_EQ(Add("shop", {{"WHO", who}, {"NOTE", "word"}}).substr(0, 4), "TRUE");
  ASSERT_EQ(Index("shop", "2"), "TRUE,2,1;OK");
  const std::string partial = tree.Read("shop.idx");
  std::remove(Path("shop.idx").c_str());
  // One record was left to index, but with the index file gone the build starts over and takes all
  // three.
  EXPECT_EQ(Index("shop", "1000"), "TRUE,3,0;OK");
  EXPECT_EQ(Problems("shop"), "");
  std::remove(Path("shop-KEYS.idx").c_str());
  // Losing the word sub-index alone has the same effect: the index is still there, yet all three
  // records are taken again.
  EXPECT_EQ(Index("shop", "1000"), "TRUE,3,0;OK");
  EXPECT_EQ(Problems("shop"), "");
  EXPECT_NE(tree.Read("shop.idx"), partial);
  // A build with nothing to do leaves its index file, empty.
  EXPECT_EQ(Index("shop", "1000"), "TRUE,0,0;OK");
  EXPECT_TRUE(std::filesystem::exists(Path("shop.id2")) && tree.Read("shop.id2").empty());
  // A missing word sub-index is made anew, and the index goes with it, even by a build of none.
  std::remove(Path("shop-KEYS.idx").c_str());
  EXPECT_EQ(Index("shop", "0"), "TRUE,0,0;OK");
  EXPECT_EQ(Problems("shop"), "");
  // Three records again, not none: the build with a max of 0 put them back among the added ones
  // when it dropped the index.
  EXPECT_EQ(Index("shop", "1000"), "TRUE,3,0;OK");
  EXPECT_EQ(Problems("shop"), "");
}

// Damages both ends of the AGE entries and uses the failure as a probe: a query that succeeds
// cannot have read either end. This checks which entries are read, which correct hits alone would
// not show.
TEST_F(DbIndex, BoundsOnOneFieldJoinedByAndReadOnlyTheEntriesBetweenThem) {
  ASSERT_EQ(Create("shop", "AGE,INT,Y,3\nPAY,DOL,Y,10\n"), "TRUE;OK");
  // Ages are added in rising order, so age, record number and place among the AGE entries agree:
  // entry 0 is age 1, and entry 39 is age 40.
  for (int age = 1; age <= 40; ++age) ASSERT_EQ(Add("shop", {{"AGE", std::to_string(age)}}).substr(0, 4), "TRUE");
  ASSERT_EQ(Index("shop", "100").substr(0, 4), "TRUE");
  // These become records 41 and 42. Record 41, aged 15, must turn up in the ranges around 15,
  // which shows that added records are still searched when the bounds are joined.
  for (const char* age : {"15", "50"}) ASSERT_EQ(Add("shop", {{"AGE", age}}).substr(0, 4), "TRUE");  // unindexed
  // The first and the last AGE entries are made to name no record: a search that reads them
  // fails, so the queries below show which entries they read.
  ASSERT_TRUE(OpenDatabase(Cx(), "shop", RandomAccessFile::kRead, "no %s")) << RunErrors().errmsg;
  // Copied while the database is open, because the field's offset in the index is needed after it
  // is closed.
  const DbField age = Db().dbstate.fields[static_cast<std::size_t>(Db().dbstate.FindField("AGE"))];
  CloseDatabase(Db());
  std::string idx = tree.Read("shop.idx");
  // Position 5000 lies far beyond the 42 records, so selecting it is an error.
  for (int entry : {0, 39}) SetEntryPosition(age, idx.data() + age.soffset + entry * EntrySize(age), 5000);
  tree.Write("shop.idx", idx);
  // AND and OR bind equally and are taken from left to right. "AGE = 3 OR AGE = 12 AND AGE >= 9
  // AND AGE < 20" therefore gives record 12 alone: the first two terms select 3 and 12, and the
  // bounds then drop 3. In "AGE = 3 OR AGE < 12 AND AGE >= 9" the OR stands between the first term
  // and the upper bound, so that bound is read alone, from the damaged first entry on.
  const struct {
    const char* query;
    bool reads_damage;
    std::set<int> numbers;
  } queries[] = {
      {"AGE >= 10 AND AGE < 20", false, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 41}},
      {"AGE > 5 AND AGE <= 30 AND AGE < 17", false, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 41}},
      {"(AGE < 12 AND AGE >= 9) OR AGE = 20", false, {9, 10, 11, 20}},
      {"AGE = 3 OR AGE = 12 AND AGE >= 9 AND AGE < 20", false, {12}},
      {"AGE > 30 AND AGE < 20", false, {}},
      // A bound alone, or one that another term or an OR or NOT separates, reads to an end.
      {"AGE >= 10", true, {}},
      {"AGE >= 10 AND PAY < 1 AND AGE < 20", true, {}},
      {"AGE >= 10 OR AGE < 20", true, {}},
      {"NOT AGE < 10 AND AGE < 20", true, {}},
      {"AGE = 3 OR AGE < 12 AND AGE >= 9", true, {}},
  };
  for (const auto& q : queries) {
    ASSERT_TRUE(OpenDatabase(Cx(), "shop", RandomAccessFile::kRead, "no %s")) << RunErrors().errmsg;
    OpenIndex(Db(), CurrentRun().settings, CurrentRun().files, "shop", RandomAccessFile::kRead);
    RecordBitSet hits;
    const bool ok = EvaluateQuery(Cx(), q.query, "shop", false, &hits);
    // Closed before the checks, so a failed one does not leave the database open.
    CloseDatabase(Db());
    if (q.reads_damage) {
      EXPECT_FALSE(ok) << q.query;
      EXPECT_EQ(RunErrors().errmsg, "Error- selecting out-of-bounds record 5000") << q.query;
      continue;
    }
    ASSERT_TRUE(ok) << q.query << ": " << RunErrors().errmsg;
    std::set<int> found;
    for (std::int64_t n = hits.NextSelected(0); n < hits.records(); n = hits.NextSelected(n + 1))
      found.insert(static_cast<int>(n + 1));
    EXPECT_EQ(found, q.numbers) << q.query;
  }
}

TEST_F(DbIndex, ADeleteWhoseBitmapCannotBeWrittenAnswersFalse) {
  ASSERT_EQ(Create("shop", "A,STR,Y,40\n"), "TRUE;OK");
  // Thirty keys from a 40 character field make the index long enough to put its bitmap, which
  // comes last, beyond the limit set below.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Add("shop", {{"A", "v" + std::to_string(i)}}).substr(0, 4), "TRUE");
  ASSERT_EQ(Index("shop", "100").substr(0, 4), "TRUE");
  // Writes beyond 1,000 bytes fail: the record's status byte lies below, the bitmap above.
  ChildResult r = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Set in the child because a lowered hard limit cannot normally be raised again and would hold
    // for all later tests. With SIGXFSZ ignored, a write past the limit returns an error instead
    // of ending the process.
    struct rlimit limit {
      1000, 1000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::printf("%s", Delete("shop", "1").c_str());
  });
  EXPECT_EQ(r.out, "FALSE;error re-writing IDX");
  EXPECT_EQ(Problems("shop"), "");  // the record is still live, as the page was told
  // The same delete works once the limit is gone, so the failed attempt left nothing that blocks a
  // second one.
  EXPECT_EQ(Delete("shop", "1"), "TRUE;OK");
  EXPECT_EQ(Problems("shop"), "");
}

// Each damaged header must be refused alike by a status call, a search and an add, before any of
// them uses the counts, and the file must stay as it was.
TEST_F(DbIndex, HeaderCountsNoDatabaseCanHoldAreRefused) {
  ASSERT_EQ(Create("good", kSchema), "TRUE;OK");
  for (const char* who : {"ann", "bob"}) ASSERT_EQ(Add("good", {{"WHO", who}}).substr(0, 4), "TRUE");
  ASSERT_EQ(Index("good", "1").substr(0, 4), "TRUE");
  const std::string db = tree.Read("good.db");
  // Version 2 header words: 8 indexed, 12 added, 20 deleted.
  auto with = [&](std::size_t at, std::int32_t value) {
    // The value replaces exactly four bytes, so the file keeps its size and the count is the one
    // thing wrong with it.
    std::string word;
    PutInt32(word, value);
    return std::string(db).replace(at, 4, word);
  };
  // The intact header counts one indexed and one added record. An added count of 2147483647 is
  // valid by itself, but with the indexed one the sum no longer fits 32 signed bits; 3 deleted
  // exceed the 2 records there are.
  struct Damage {
    const char* what;
    std::string bytes;
  } damages[] = {
      {"negative indexed count", with(8, -1)},
      {"negative added count", with(12, -5)},
      {"negative deleted count", with(20, -1)},
      {"counts whose sum passes the largest position", with(12, 2147483647)},
      {"more deleted records than records", with(20, 3)},
  };
  for (const auto& d : damages) {
    tree.Write("good.db", d.bytes);
    for (const char* call : {"status", "search", "add"}) {
      Data* name = Text("good");
      std::string answer;
      if (std::string(call) == "status") answer = Answer(DBStatus(Cx(), name));
      if (std::string(call) == "search") {
        Data* q = Text("WHO = ann");
        Data* none = Text("");
        Data* zero = Text("0");
        // The search's own return value is dropped; its status and message are read from the
        // DBRESULTS variable.
        DataFree(DBSearch(Cx(), name, q, zero, zero, none, none, none, none));
        DataFree(zero);
        Data* results = GetData(CurrentRun().vars, "DBRESULTS");
        answer = results->cell(0, 0) + ";" + results->cell(0, 1);
        DataFreeIfNecessary(results);
        for (Data* x : {q, none}) DataFree(x);
      }
      DataFree(name);
      if (std::string(call) == "add") answer = Add("good", {{"WHO", "cy"}});
      EXPECT_NE(answer.find("error(13) reading input file"), std::string::npos)
          << d.what << ", " << call << ": " << answer;
    }
    EXPECT_EQ(tree.Read("good.db"), d.bytes) << d.what << ": nothing written";
  }
}

// Starts from a database the checker accepts, with three records indexed and a fourth added and
// then deleted, and breaks one thing at a time. Each break must be reported, or the empty answers
// the other tests rely on would mean little.
TEST_F(DbIndex, TheCheckerFindsBrokenInvariants) {
  ASSERT_EQ(Create("good", kSchema), "TRUE;OK");
  for (const char* who : {"ann", "bob", "cy", "dee"})
    ASSERT_EQ(Add("good", {{"WHO", who}, {"NOTE", "x y"}}).substr(0, 4), "TRUE");
  ASSERT_EQ(Index("good", "3").substr(0, 4), "TRUE");
  ASSERT_EQ(Delete("good", "4"), "TRUE;OK");
  ASSERT_EQ(Problems("good"), "");
  const std::string db = tree.Read("good.db"), idx = tree.Read("good.idx"), words = tree.Read("good-KEYS.idx");
  // A count above the deleted records is what a delete killed between its count and its mark
  // leaves; it only makes readers look at status bytes, so the checker lets it pass.
  tree.Write("good.db", std::string(db).replace(20, 1, "\2"));
  EXPECT_EQ(Problems("good"), "");
  // Records start after the header and its 50 field slots, at 24 + 400 = 424, and are 76 bytes
  // long here. The first one's status byte is its last, at 499, and the second record starts at
  // 500 with its number.
  const std::int64_t data = 24 + 50 * 8, reclen = 1 + 10 + 10 + 3 + 6 + 16 + 10 + 20;
  struct Break {
    const char* what;
    std::string file, bytes;
  } breaks[] = {
      {"status byte", "good.db", std::string(db).replace(static_cast<std::size_t>(data + reclen - 1), 1, "Q")},
      {"deleted count below the deleted records", "good.db", std::string(db).replace(20, 1, std::string(1, '\0'))},
      {"record count", "good.db", std::string(db).replace(12, 1, "\x09")},
      {"field type", "good.db", std::string(db).replace(24 + 44 * 8 + 1, 1, "\x09")},
      {"duplicate number", "good.db", std::string(db).replace(static_cast<std::size_t>(data + reclen), 1, "1")},
      {"index order", "good.idx", std::string(idx).replace(0, 8, idx.substr(8, 8))},
      {"index size", "good.idx", idx + "x"},
      {"bitmap", "good.idx", std::string(idx).replace(idx.size() - 4, 1, "\1")},
      {"word list", "good-KEYS.idx", std::string(words).replace(words.size() - 4, 1, "\x07")},
  };
  // All three files are put back first, so a finding comes from this break and not from the one
  // before.
  for (const auto& b : breaks) {
    tree.Write("good.db", db);
    tree.Write("good.idx", idx);
    tree.Write("good-KEYS.idx", words);
    tree.Write(b.file, b.bytes);
    EXPECT_NE(Problems("good"), "") << b.what;
  }
}

}  // namespace
