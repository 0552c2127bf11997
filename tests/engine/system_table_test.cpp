/*
 * Exercises the table of counters in a cache subdirectory's server.sys, and the choice of a
 * session number that goes with it. Most tests lay out files under cache/00, call glxU with a
 * fixed time and compare the files it leaves. The table is backed by a copy, server.bak; when
 * neither is there, the subdirectory is cleared and counting starts afresh. The last tests cover
 * the paths that FixPathsys builds and the server-wide lock that funl takes with 1 and releases
 * with 0.
 */
#include "engine/system_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "engine/engine_state.h"
#include "engine/session_lock.h"
#include "language/run.h"
#include "platform/byte_lock.h"
#include "settings/config.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

// The session locks of the test's fresh run.
EngineSessionLock& Lock() { return CurrentRun().engine->lock; }

// Builds the expected bytes of a table: each value fills ten bytes, so "300" is followed by seven
// NULs.
std::string Fields(std::initializer_list<const char*> values) {
  std::string out;
  for (const char* v : values) {
    std::string field = v;
    field.resize(10, '\0');
    out += field;
  }
  return out;
}

class SystemTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentRun().settings.config = EngineConfig();
    // FixPathsys adds no host folder for the member's own name, so the files lie directly in
    // cache/00.
    CurrentRun().settings.config.MemberName = "local";
    CurrentRun().settings.config.pathhtml = tree.Path("private");
    tree.MakeDir("private/system");
    session.pathsys = tree.Path("cache");
  }
  TempTree tree;
  Session& session = CurrentRun().session;  // the fresh run's
  // Noon of 15 March 2024, local time.
  std::time_t march15 = [] {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 12;
    // A negative value lets mktime find out whether daylight saving time applies.
    t.tm_isdst = -1;
    return std::mktime(&t);
  }();
};

TEST_F(SystemTableTest, FieldsAreDecimalTextPaddedWithNul) {
  SystemTable table{300, 41, 7, 3, 0};
  // The fourth field comes from the day passed in, 15, and not from the 3 in the table.
  EXPECT_EQ(fillsysbuff(table, 15), Fields({"300", "41", "7", "15", "0"}));
  // A count past nine digits starts from 0 again instead of spilling into the next field.
  table.totalusers = 1000000000;
  EXPECT_EQ(fillsysbuff(table, 1).substr(10, 10), Fields({"0"}));
  table.totalusers = 999999999;
  EXPECT_EQ(fillsysbuff(table, 1).substr(10, 10), Fields({"999999999"}));
}

TEST_F(SystemTableTest, GetStartDayIsTheLocalDayOfTheMonth) { EXPECT_EQ(GetStartDay(march15), 15); }

TEST_F(SystemTableTest, SessionsAreCountedInTotalAndToday) {
  long n = 0;
  glxU(CurrentRun(), march15, &n);
  // The start that creates the table leaves both counts at 0, so the two starts below bring them
  // to 2, not 3.
  EXPECT_EQ(tree.Read("cache/00/server.sys"), Fields({"300", "0", "0", "15", "0"}));
  EXPECT_EQ(tree.Read("cache/00/server.bak"), tree.Read("cache/00/server.sys"));
  for (int i = 0; i < 2; ++i) {
    // The path must be the cache root again before each call, because the subdirectory is appended
    // to it.
    session.pathsys = tree.Path("cache");
    glxU(CurrentRun(), march15, &n);
  }
  EXPECT_EQ(tree.Read("cache/00/server.sys"), Fields({"300", "2", "2", "15", "0"}));
  // The first start of the next day counts today from one; fields 0 and 4 are carried.
  tree.Write("cache/00/server.sys", Fields({"512", "40", "9", "14", "77"}));
  session.pathsys = tree.Path("cache");
  glxU(CurrentRun(), march15, &n);
  EXPECT_EQ(tree.Read("cache/00/server.sys"), Fields({"512", "41", "1", "15", "77"}));
}

// Two bytes are no full table of 50, so the counts go on from the copy: 8 becomes 9, and 3 becomes
// 4 as the day is still the 15th. The surviving keep.v shows that a usable copy prevents the
// clearing.
TEST_F(SystemTableTest, AShortTableIsReadFromItsCopy) {
  tree.Write("cache/00/server.sys", "12");
  tree.Write("cache/00/server.bak", Fields({"300", "8", "3", "15", "0"}));
  tree.Write("cache/00/keep.v", "a session");
  long n = 0;
  glxU(CurrentRun(), march15, &n);
  EXPECT_EQ(tree.Read("cache/00/server.sys"), Fields({"300", "9", "4", "15", "0"}));
  EXPECT_TRUE(tree.Exists("cache/00/keep.v"));
  EXPECT_FALSE(tree.Exists("private/system/cacheerrors.dat"));
}

TEST_F(SystemTableTest, WithoutATableTheCacheSubdirectoryIsCleared) {
  tree.Write("cache/00/7.v", "old");
  tree.Write("cache/00/7.a", "old");
  tree.Write("cache/00/server.sys0.opn", "");
  tree.MakeDir("cache/00/sub");
  long n = 0;
  glxU(CurrentRun(), march15, &n);
  EXPECT_FALSE(tree.Exists("cache/00/7.v"));
  EXPECT_FALSE(tree.Exists("cache/00/7.a"));
  // The server-wide lock is held on this file, so clearing must leave it in place.
  EXPECT_TRUE(tree.Exists("cache/00/server.sys0.opn"));
  EXPECT_TRUE(tree.Exists("cache/00/sub"));
  // The entry carries the time passed to glxU, not the clock's.
  EXPECT_EQ(tree.Read("private/system/cacheerrors.dat"), "Cache directory cleared Fri Mar 15 12:00:00 2024\n\n");
}

// Numbers 1 to 4 have no files but are not reused, as the search goes on from the total of 4. A
// .opn keeps 5 taken and a .v keeps 6 taken; the leftovers of 7 do not, and are removed so that
// the new session cannot inherit them.
TEST_F(SystemTableTest, ANewNumberSkipsLiveSessionsAndMakesItsLocks) {
  tree.Write("cache/00/server.sys", Fields({"300", "4", "1", "15", "0"}));
  tree.Write("cache/00/5.opn", "");
  tree.Write("cache/00/6.v", "");
  tree.Write("cache/00/7.b", "leftover history");
  tree.Write("cache/00/7.temp", "half a variable file");
  tree.Write("cache/00/7.3.f", "");
  long n = 0;
  glxU(CurrentRun(), march15, &n);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(session.uid, "7");
  EXPECT_EQ(tree.Read("cache/00/7.c"), "0");
  // The new session starts out locked, with a .lck and no .opn to take, while its history lock is
  // free as 7.c.
  EXPECT_EQ(tree.Read("cache/00/7.lck"), "0");
  EXPECT_EQ(session.myflock, session.pathsys + "/7.lck");
  EXPECT_EQ(session.vtable, session.pathsys + "/7.v");
  for (const char* gone : {"cache/00/7.b", "cache/00/7.temp", "cache/00/7.3.f"})
    EXPECT_FALSE(tree.Exists(gone)) << gone;
  EXPECT_TRUE(tree.Exists("cache/00/5.opn"));
}

TEST_F(SystemTableTest, AnotherHostsCacheIsBelowItsName) {
  session.cachesubdir = "00";
  FixPathsys(CurrentRun(), "west");
  EXPECT_EQ(session.pathsys, tree.Path("cache") + "/west/00");
  EXPECT_EQ(session.fsys, session.pathsys + "/server.sys");
  EXPECT_EQ(Lock().fsysbak, session.pathsys + "/server.bak");
  // FixPathsys extends the path it finds, so the second case starts from the root again.
  session.pathsys = tree.Path("cache");
  FixPathsys(CurrentRun(), "local");
  EXPECT_EQ(session.pathsys, tree.Path("cache") + "/00");
}

TEST_F(SystemTableTest, TheServerLockKeepsOtherRunsOut) {
  session.cachesubdir = "00";
  FixPathsys(CurrentRun(), "local");
  funl(Lock(), CurrentRun().session, 1);
  pid_t child = fork();
  if (child == 0) {
    ByteRangeLock other;
    // Exit code 0 needs the file to open as well, so a failed open does not pass for a held lock.
    _exit(other.Open(session.fsys + "0.opn") && !other.TryLock() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  funl(Lock(), CurrentRun().session, 0);
  child = fork();
  if (child == 0) {
    ByteRangeLock other;
    _exit(other.Open(session.fsys + "0.opn") && other.TryLock() ? 0 : 1);
  }
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SystemTableTest, AnUnwritableTableEndsTheRun) {
  session.cachesubdir = "00";
  FixPathsys(CurrentRun(), "local");
  // A folder in the table's place makes the write fail even for root, whom permission bits would
  // not stop.
  tree.MakeDir("cache/00/server.sys");
  // Its writers hold the server-wide lock.
  funl(Lock(), CurrentRun().session, 1);
  EXPECT_FATAL(save_system_table(Lock(), CurrentRun().session, SystemTable{}, 1), "No Permission To Write File fsys");
  funl(Lock(), CurrentRun().session, 0);
}

}  // namespace
