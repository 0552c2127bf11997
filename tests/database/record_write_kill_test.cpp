// Each record write built-in killed at each call that changes a file of its databases (strace
// sends SIGKILL there): the next built-in, a reader or a writer, finds the old databases or the
// new ones, as a page sees them (every live record, the hits of the indexes and of the word
// index, DBSTATUS's counts, the deleted count included), and the checker accepts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/database/record_write_cases.h"

namespace {

constexpr const char* kKillCalls =
    "write,pwrite64,writev,pwritev,rename,renameat,renameat2,link,linkat,unlink,unlinkat,ftruncate,truncate";

// A writer that changes nothing: the record is not there, and no byte is written.
constexpr const char* kIdleWriter = "x = DBDELETE('shop', '999') x = DBDELETE('other', '999')\n";

// What a page sees of both databases, in files named *.seen.
constexpr const char* kViewer =
    "x = DBFIND('shop', '', 1, 100000000, 'record who qty note memo', 'shop-all.seen') "
    "x = DBFIND('shop', 'QTY > 0', 1, 100000000, 'record qty', 'shop-qty.seen') "
    "x = DBFIND('shop', 'WHO = zz OR WHO = e OR WHO = w5 OR WHO = i2 OR WHO = o2', 1, 100000000, 'record who', "
    "'shop-who.seen') "
    "x = DBFIND('shop', 'KEYS = zz OR KEYS = word5 OR KEYS = words', 1, 100000000, 'record memo', 'shop-keys.seen') "
    "x = DBFIND('other', '', 1, 100000000, 'record who qty', 'other-all.seen') "
    "t = DBSTATUS('shop') APPEND ROW('shop', t[1,1], t[2,1], t[3,1], t[4,1], t[2,2], t[4,4]) TO FILE='status.seen' "
    "TS=',' /APPEND "
    "t = DBSTATUS('other') APPEND ROW('other', t[1,1], t[2,1], t[3,1], t[4,1], t[2,2], t[4,4]) TO FILE='status.seen' "
    "TS=',' /APPEND "
    "DISPLAY 'seen' /DISPLAY";

class RecordWriteKill : public RecordWriteRun {
 protected:
  // The databases as the viewer sees them, after the idle writer when `writer_first`.
  std::string View(bool writer_first) {
    tree.Write("view.html", std::string(writer_first ? kIdleWriter : "") + kViewer);
    tree.Write("status.seen", "");
    EXPECT_EQ(RunEngine(tree.root(), "view.html").out, "seen");
    std::string view;
    for (const char* file :
         {"shop-all.seen", "shop-qty.seen", "shop-who.seen", "shop-keys.seen", "other-all.seen", "status.seen"})
      view += std::string(file) + ":\n" + tree.Read(file);
    return view;
  }
  std::vector<std::string> Watched() const {
    std::vector<std::string> paths;
    for (const char* stem : {"shop", "other"})
      for (const char* ext : {".db", ".idx", "-KEYS.idx", ".jnl"}) paths.push_back(Path(std::string(stem) + ext));
    return paths;
  }
};

TEST_P(RecordWriteKill, EveryKillPointLeavesTheOldOrTheNewDatabases) {
  MakeDatabases();
  const FileSet before = Databases();
  const std::string old_view = View(false);
  Restore(before);
  const TracedRun whole = RunEngineTraced(tree.root(), "op.html", kKillCalls, "", Watched());
  ASSERT_TRUE(whole.out.starts_with("TRUE,")) << whole.out;
  const std::string new_view = View(false);
  ASSERT_NE(new_view, old_view);
  int points = 0;
  for (const auto& [call, count] : CountCalls(whole.log))
    for (int n = 1; n <= count; ++n) {
      const std::string where = "killed at " + call + " " + std::to_string(n) + " of " + std::to_string(count);
      Restore(before);
      ASSERT_TRUE(RunEngineTraced(tree.root(), "op.html", kKillCalls, call + ":signal=KILL:when=" + std::to_string(n),
                                  Watched())
                      .killed)
          << where << " never came";
      // The reader and the writer both put back what the killed run left: each comes first in turn.
      const bool writer_first = points++ % 2 == 1;
      const std::string seen = View(writer_first);
      EXPECT_TRUE(seen == old_view || seen == new_view)
          << where << (writer_first ? ", writer first" : ", reader first") << ", seen\n"
          << seen << "before\n"
          << old_view << "after\n"
          << new_view;
      EXPECT_EQ(Problems("shop") + Problems("other"), "") << where;
      EXPECT_FALSE(Databases().count("shop.jnl") || Databases().count("other.jnl")) << where << ": a journal is left";
      if (HasFailure()) return;
    }
  EXPECT_GT(points, 0);
}

INSTANTIATE_TEST_SUITE_P(RecordWrites, RecordWriteKill, ::testing::ValuesIn(kRecordWriteCases), WriteCaseName);

}  // namespace
