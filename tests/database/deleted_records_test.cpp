// What deletes leave in the header and the marks: the deleted count never passes the records,
// and a delete stopped between the delete bitmap's bit and the status byte leaves a record that
// every reader takes as deleted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "database/le_fields.h"
#include "platform/random_access_file.h"
#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

class DeletedRecords : public DatabaseTest {
 protected:
  // Records a, b, c with numbers 1, 2, 3; indexed when asked.
  void Make(bool indexed) {
    tree.Write("shop.conf", "WHO,STR,Y,12\n");
    ASSERT_EQ(Page(std::string("r = DBCREATE('shop') FOR NAME=i VALUE=1 TO 3 DO who = RIGHT(LEFT('abc', i), 1) r = "
                               "DBADD('shop') /FOR ") +
                   (indexed ? "r = DBINDEX('shop', 10) " : "") + "DISPLAY r[1,1] /DISPLAY"),
              "TRUE");
  }
  std::string Page(const std::string& text) {
    tree.Write("p.html", text);
    return RunEngine(tree.root(), "p.html").out;
  }
  std::int32_t Word(std::size_t at) { return LoadInt32(tree.Read("shop.db").data() + at); }
  void SetWord(std::size_t at, std::int32_t value) {
    std::string word;
    PutInt32(word, value);
    tree.Write("shop.db", tree.Read("shop.db").replace(at, 4, word));
  }
  // The live records a search lists, "number:who ...".
  std::string Listed(const std::string& query = "") {
    RemoveFile(Path("all.txt"));
    Page("x = DBFIND('shop', \"" + query + "\", 1, 1000, 'record who', 'all.txt')");
    std::string all;
    for (const auto& line : CompleteCsvLines(tree.Read("all.txt")))
      all += (all.empty() ? "" : " ") + line[0] + ":" + line[1];
    return all;
  }
};

constexpr std::size_t kAdded = 12, kDeleted = 20;  // header words of a version 2 database

TEST_F(DeletedRecords, TheDeletedCountStopsAtTheRecords) {
  // Deletes killed after counting and before marking leave their records counted and live: here
  // all three. Deleting one of them again must not count past the records, which would make the
  // header one that no database can have.
  struct Delete {
    const char* what;
    const char* page;
  } deletes[] = {
      {"DBDELETE", "r = DBDELETE('shop', '2') DISPLAY r[1,1] /DISPLAY"},
      {"DBREMOVE", "r = DBREMOVE('shop', 'WHO = b') DISPLAY r[1,1] /DISPLAY"},
  };
  for (bool indexed : {false, true})
    for (const auto& d : deletes) {
      Make(indexed);
      SetWord(kDeleted, 3);
      EXPECT_EQ(Page(d.page), "TRUE") << d.what;
      EXPECT_EQ(Word(kDeleted), 3) << d.what;
      EXPECT_EQ(Problems("shop"), "") << d.what;
      EXPECT_EQ(Page("who = 'd' r = DBADD('shop') DISPLAY r[1,1] + r[2,1] /DISPLAY"), "TRUE4") << d.what;
      EXPECT_EQ(Listed(), "1:a 3:c 4:d") << d.what;
    }
}

TEST_F(DeletedRecords, AnAddPastTheLargestPositionIsRefused) {
  Make(false);
  SetWord(kAdded, 2147483647);
  const std::string before = tree.Read("shop.db");
  EXPECT_EQ(Page("who = 'd' r = DBADD('shop') DISPLAY r[1,1] + ' ' + r[1,2] /DISPLAY"),
            "FALSE error(6) writing to db file");
  EXPECT_EQ(tree.Read("shop.db"), before);
}

TEST_F(DeletedRecords, ADeleteStoppedBetweenItsMarksLeavesTheRecordDeletedForEveryReader) {
  Make(true);
  // Record 2 (position 1) counted and its bit set, its status byte still blank.
  SetWord(kDeleted, 1);
  PutDeleteBit("shop", 1, 3, true);

  EXPECT_EQ(Problems("shop"), "");
  EXPECT_EQ(Listed(), "1:a 3:c");
  EXPECT_EQ(Page("g = DBGETREC('shop', '2', 'CURR') DISPLAY g[1,1] /DISPLAY"), "FALSE") << "read by number";
  EXPECT_EQ(Page("r = DBDELETE('shop', '2') DISPLAY r[1,2] /DISPLAY"), "Record not found");
  EXPECT_EQ(Page("r = DBEXPORT('shop', 'out.csv') DISPLAY r[1,1] /DISPLAY"), "TRUE");
  EXPECT_EQ(tree.Read("out.csv"), "\"1\",\"a\"\n\"3\",\"c\"\n");
  EXPECT_EQ(Page("r = DBINDEX('shop', 10) DISPLAY r[1,1] /DISPLAY"), "TRUE");
  EXPECT_EQ(Listed(), "1:a 3:c") << "after an index build";
  EXPECT_EQ(Page("r = DBPURGE('shop') DISPLAY r[1,1] + r[2,1] /DISPLAY"), "TRUE1");
  EXPECT_EQ(Problems("shop"), "");
  EXPECT_EQ(Listed(), "1:a 3:c") << "after the purge";
}

TEST_F(DeletedRecords, AFewHitsFarApartTakeTheirDeleteBitsOneByOne) {
  // A look-up whose few hits lie far apart in a large database reads the delete bitmap's byte of
  // each hit alone: a hit deleted by its bit alone stays out, as one deleted by both marks.
  tree.Write("shop.conf", "WHO,STR,Y,12\n");
  std::string rows;
  for (int n = 0; n < 40000; ++n) rows += n == 0 || n == 20001 || n == 39999 ? "far\n" : "near\n";
  tree.Write("rows.csv", rows);
  ASSERT_EQ(Page("r = DBCREATE('shop') r = DBIMPORT('shop', 'rows.csv', ',', 'WHO', 'N') r = DBINDEX('shop', 40000) "
                 "DISPLAY r[1,1] + r[2,1] /DISPLAY"),
            "TRUE40000");
  EXPECT_EQ(Listed("WHO = 'FAR'"), "1:far 20002:far 40000:far");
  // Record 20002 counted and its bit set, its status byte still blank.
  SetWord(kDeleted, 1);
  PutDeleteBit("shop", 20001, 40000, true);
  EXPECT_EQ(Listed("WHO = 'FAR'"), "1:far 40000:far");
  EXPECT_EQ(Page("r = DBDELETE('shop', '40000') DISPLAY r[1,1] /DISPLAY"), "TRUE");
  EXPECT_EQ(Listed("WHO = 'FAR'"), "1:far");
  EXPECT_EQ(Problems("shop"), "");
}

}  // namespace
