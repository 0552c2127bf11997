// A session save cut short: killed at a random point, or out of disk space.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "core/variable_file.h"
#include "language/run.h"
#include "tests/engine/session_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/expect_fatal.h"

namespace {

class SessionFaults : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    CurrentRun().settings.config.timedif = 60;  // a saved session stays alive for the check
  }

  // One page view's save, as the end of a run makes it: a link and the variables.
  static void SaveView(long n) {
    FreeAllVariableTables(CurrentRun().vars);
    PushVariableTable(CurrentRun().vars);
    EnginePutData(CurrentRun().vars, "COUNT", DataCreateString(std::to_string(n)));
    AddBranch(CurrentRun(), 1, n, "a.html");
    SaveHistoryAndDataFiles(CurrentRun(), 1);
  }

  // COUNT of the session file on disk; -1 when the file does not read.
  long SavedCount() {
    std::FILE* f = std::fopen(session.vtable.c_str(), "rb");
    if (!f) return -1;
    VariableFileStatus status =
        ReadAllVariableTablesFromFile(CurrentRun().vars, session, CurrentRun().settings.config.timedif, f);
    std::fclose(f);
    if (status != VARFILE_OK) return -1;
    long count = std::stol("0" + Shown("COUNT"));
    FreeAllVariableTables(CurrentRun().vars);
    return count;
  }
};

// A child saves page view after page view and acknowledges each on a pipe, as a run answers only
// after its save; it is killed at a random point. Whatever was acknowledged is on disk and reads.
TEST_F(SessionFaults, ASaveKilledAtAnyPointKeepsWhatWasAcknowledged) {
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    MakeNewSessionFiles();
    std::remove((session.pathsys + "/5.d").c_str());
    std::remove(session.vtable.c_str());
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(acks[0]);
      for (long n = 1;; ++n) {
        SaveView(n);
        if (::write(acks[1], &n, sizeof n) != sizeof n) ::_exit(1);
      }
    }
    ::close(acks[1]);
    // The kill falls at a random moment after the first acknowledged save, however slowly a
    // loaded machine brings the child there.
    const bool started = WaitForData(acks[0]);
    ::usleep(std::uniform_int_distribution<int>(0, 20000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started) << "round " << round << ": no save acknowledged within two minutes";
    long acked = 0, n = 0;
    while (::read(acks[0], &n, sizeof n) == sizeof n) acked = n;
    ::close(acks[0]);
    ASSERT_GT(acked, 0) << "round " << round;
    long saved = SavedCount();
    EXPECT_TRUE(saved == acked || saved == acked + 1)
        << "round " << round << ": acknowledged " << acked << ", the session file holds " << saved;
    // The page view's links: the acknowledged save's, or the one after it if its index was written.
    bool found = get_ifileln(CurrentRun(), "1" + std::to_string(acked), session.sessionnumber) == 0 ||
                 get_ifileln(CurrentRun(), "1" + std::to_string(acked + 1), session.sessionnumber) == 0;
    EXPECT_TRUE(found) << "round " << round << ": the links of save " << acked << " are gone";
  }
}

// A save on a full disk ends the run with an error and leaves the session as it was.
TEST_F(SessionFaults, AFullDiskFailsTheSaveAndKeepsTheOldFiles) {
  tree.MakeDir("small");
  std::string small = tree.Path("small");
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small tmpfs";
  session.pathsys = small;
  session.BuildSessionFileNames();
  std::string index = session.sessionkey;
  for (int i = 0; i < 3; ++i) AppendInt32(index, 8);
  tree.Write("small/5.a", index);
  tree.Write("small/5.b", "");
  tree.Write("small/5.c", "0");
  SaveView(1);
  ASSERT_EQ(SavedCount(), 1);
  std::string before = tree.Read("small/5.v");
  EXPECT_FATAL(
      {
        FreeAllVariableTables(CurrentRun().vars);
        PushVariableTable(CurrentRun().vars);
        EnginePutData(CurrentRun().vars, "COUNT", DataCreateString("2"));
        EnginePutData(CurrentRun().vars, "BIG", DataCreateString(std::string(200000, 'x')));
        SaveHistoryAndDataFiles(CurrentRun(), 1);
      },
      "Error opening output temp file");
  EXPECT_EQ(tree.Read("small/5.v"), before);
  EXPECT_EQ(SavedCount(), 1);
  ::umount(small.c_str());
}

}  // namespace
