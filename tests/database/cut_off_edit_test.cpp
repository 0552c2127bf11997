// An edit of an indexed record stopped after it counted its new copy and before it marked the
// old one: both copies are live. The record is never lost, the checker accepts the state, and
// the next write of that number keeps the newest copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "language/run.h"
#include "tests/database/db_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/engine_run.h"

namespace {

class CutOffEdit : public DatabaseTest {
 protected:
  // Three records, all indexed, record 2 edited to QTY 7: then the old copy's marks are taken
  // back, which is what a run killed after the header write leaves.
  void MakeIndexed() {
    tree.Write("shop.conf", "WHO,STR,Y,12\nQTY,INT,Y,6\n");
    tree.Write("make.html",
               "r = DBCREATE('shop') FOR NAME=i VALUE=1 TO 3 DO who = CONCAT('w', i) qty = i r = DBADD('shop') /FOR "
               "r = DBINDEX('shop', 10) DISPLAY r[1,1] /DISPLAY");
    ASSERT_EQ(RunEngine(tree.root(), "make.html").out, "TRUE");
  }
  void MakeState() {
    MakeIndexed();
    tree.Write("edit.html", "qty = 7 r = DBEDIT('shop', '2', 'QTY') DISPLAY r[1,1] /DISPLAY");
    ASSERT_EQ(RunEngine(tree.root(), "edit.html").out, "TRUE");
    ASSERT_EQ(Problems("shop"), "");
    UnmarkDeleted("shop", 1);
  }
  // "QTY of the record read by number; the hits of RECORD = 2 as number:qty".
  std::string Look() {
    tree.Write("look.html",
               "x = DBFIND('shop', 'RECORD = 2', 1, 100, 'record qty', 'hits.txt') g = DBGETREC('shop', '2', 'CURR') "
               "DISPLAY CONCAT(CONCAT(g[1,1], ' '), QTY) /DISPLAY");
    std::string out = RunEngine(tree.root(), "look.html").out + ";";
    for (const auto& line : CompleteCsvLines(tree.Read("hits.txt"))) out += " " + line[0] + ":" + line[1];
    return out;
  }
};

TEST_F(CutOffEdit, BothCopiesLiveAndTheNextWriteKeepsTheNewest) {
  MakeState();
  EXPECT_EQ(Problems("shop"), "") << "both copies live, the old one counted as deleted";
  EXPECT_EQ(Look(), "TRUE 7; 2:2 2:7") << "read by number the record is the new copy; a search sees both";

  struct Step {
    const char* what;
    const char* page;
    const char* seen;
  } steps[] = {
      {"an edit rewrites the new copy and retires the old one",
       "qty = 8 r = DBEDIT('shop', '2', 'QTY') DISPLAY r[1,1] /DISPLAY", "TRUE 8; 2:8"},
      {"a delete takes every copy", "r = DBDELETE('shop', '2') DISPLAY r[1,1] /DISPLAY", "FALSE ERROR;"},
      {"an index build keeps both, and the next edit retires the older",
       "r = DBINDEX('shop', 10) qty = 9 r = DBEDIT('shop', '2', 'QTY') DISPLAY r[1,1] /DISPLAY", "TRUE 9; 2:9"},
  };
  for (const auto& s : steps) {
    MakeState();
    tree.Write("step.html", s.page);
    EXPECT_EQ(RunEngine(tree.root(), "step.html").out, "TRUE") << s.what;
    EXPECT_EQ(Problems("shop"), "") << s.what;
    EXPECT_EQ(Look(), s.seen) << s.what;
  }
}

TEST_F(CutOffEdit, AnEditWhoseNewCopyCannotBeWrittenKeepsTheRecord) {
  MakeIndexed();
  // Writes past the data file's end fail: the new copy cannot be appended.
  const std::string before = tree.Read("shop.db");
  ChildResult r = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      before.size(), before.size()
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    PutData(CurrentRun().vars, "QTY", DataCreateString("9"));
    Data* name = DataCreateString("shop");
    Data* number = DataCreateString("2");
    Data* list = DataCreateString("QTY");
    std::printf("%s", Answer(DBEdit(Cx(), name, number, list)).c_str());
    DataFree(name);
    DataFree(number);
    DataFree(list);
  });
  EXPECT_EQ(r.out, "FALSE;error(6) writing to db file");
  EXPECT_EQ(Problems("shop"), "");
  EXPECT_EQ(Look(), "TRUE 2; 2:2") << "the record as it was";
}

}  // namespace
