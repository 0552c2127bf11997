// The two databases and the record writes that the failing-write and kill-point tests run
// through the real engine, and the files of those databases as they stand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

// Records 1 to 6 indexed and 7 to 9 added, 2 and 8 deleted; record 4 edited to QTY 44 and its
// old copy's marks taken back afterwards (an edit killed half-way by the older code), so two
// copies of it are live, the newest an added record. MEMO feeds the word index of KEYS.
constexpr const char* kMakeRecordWriteDatabases =
    "r = DBCREATE('shop') FOR NAME=i VALUE=1 TO 9 DO who = CONCAT('w', i) qty = i note = 'n' memo = CONCAT('word', i) "
    "r = DBADD('shop') IF i = 6 DO r = DBINDEX('shop', 10) /IF /FOR "
    "r = DBDELETE('shop', '2') r = DBDELETE('shop', '8') qty = 44 r = DBEDIT('shop', '4', 'QTY') "
    "r = DBCREATE('other') who = 'o1' qty = 1 r = DBADD('other') who = 'o2' r = DBADD('other') r = DBINDEX('other', "
    "10) "
    "r = DBDELETE('other', '1') DISPLAY r[1,1] /DISPLAY";

struct WriteCase {
  const char* name;
  const char* code;  // leaves the results table in r
};

inline const WriteCase kRecordWriteCases[] = {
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

inline void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
inline std::string WriteCaseName(const ::testing::TestParamInfo<WriteCase>& c) { return c.param.name; }

using FileSet = std::map<std::string, std::string>;  // name: bytes

class RecordWriteRun : public DatabaseTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // The databases made, and the case's page as op.html: it displays the answer's first cells.
  void MakeDatabases() {
    tree.Write("shop.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\nNOTE,STR,N,10\nMEMO,STR,N,20\nKEYS,GRP,MEMO\n");
    tree.Write("other.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\n");
    tree.Write("in.csv", "i1,11\ni2,12\ni3,13\n");
    tree.Write("make.html", kMakeRecordWriteDatabases);
    ASSERT_EQ(RunEngine(tree.root(), "make.html").out, "TRUE");
    UnmarkDeleted("shop", 3);
    ASSERT_EQ(Problems("shop"), "");
    tree.Write("op.html", std::string(GetParam().code) + " DISPLAY r[1,1] + ',' + r[2,1] + ',' + r[1,2] /DISPLAY");
  }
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
};
