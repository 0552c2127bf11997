// Database locks between real processes.
#include "database/db_locks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "database/le_fields.h"
#include "language/run.h"
#include "platform/byte_lock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/database/db_fixture.h"
#include "tests/support/child_run.h"

namespace {

// The waits of a test: each one-second sleep is counted and may run an action.
int sleeps = 0;
std::function<void()> on_sleep;
void CountingSleep() {
  ++sleeps;
  if (on_sleep) on_sleep();
}
// A short wait between the tries of processes that contend for a lock.
void ContendedSleep() { ::usleep(50000); }

// A child process that runs `body` after the parent's go and reports through a pipe.
struct Child {
  pid_t pid = -1;
  int to_child[2] = {-1, -1};
  int to_parent[2] = {-1, -1};

  explicit Child(const std::function<void(Child&)>& body) {
    if (::pipe(to_child) != 0 || ::pipe(to_parent) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      // The lock files the parent keeps open are its own: an open file the child shared would
      // share its locks too.
      CurrentRun().db.locktable.kept.clear();
      // Nothing of the test's own run goes on in the child, whatever the body meets.
      try {
        body(*this);
      } catch (...) { ::_exit(3); }
      ::_exit(0);
    }
  }
  void Tell() { (void)!::write(to_child[1], "x", 1); }
  void Signal() { (void)!::write(to_parent[1], "x", 1); }
  void AwaitParent() {
    char c;
    (void)!::read(to_child[0], &c, 1);
  }
  void AwaitChild() {
    char c;
    (void)!::read(to_parent[0], &c, 1);
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

class DbLocks : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    sleeps = 0;
    on_sleep = nullptr;
    SetDbLockSleep(Db().locktable, CountingSleep);
  }
  void TearDown() override {
    SetDbLockSleep(Db().locktable, nullptr);
    on_sleep = nullptr;
    DatabaseTest::TearDown();
  }
  // A child that holds the write lock until the parent tells it to let go.
  Child Holder(const char* mode, const std::string& db = "shop") {
    return Child([this, mode, db](Child& c) {
      on_sleep = nullptr;
      LockMode(mode);
      DbLockHandle lock = 0;
      if (!db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, db, &lock))
        ::_exit(1);
      c.Signal();
      c.AwaitParent();
      db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, db);
    });
  }
};

TEST_F(DbLocks, AReaderAndASecondWriterWaitForTheHolder) {
  for (const char* mode : {"LCK", "FILE"}) {
    for (bool writer : {false, true}) {
      sleeps = 0;
      const std::string db = std::string("shop-") + mode;
      Child holder = Holder(mode, db);
      holder.AwaitChild();
      LockMode(mode);
      on_sleep = [&] {
        if (sleeps == 2) holder.Tell();
        ::usleep(50000);
      };
      DbLockHandle lock = 0;
      bool result =
          writer
              ? db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, db, &lock)
              : db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, db);
      EXPECT_TRUE(result) << mode << ": " << RunErrors().errmsg;
      EXPECT_GE(sleeps, 2) << mode << (writer ? " writer" : " reader") << " did not wait";
      if (writer)
        db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, db);
      else db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, db);
      EXPECT_EQ(holder.Wait(), 0) << mode;
    }
  }
}

TEST_F(DbLocks, EightWritersNeverOverlapNorMeetAReader) {
  // A writer also waits for the readers inside, and a reader for the writer: a reader sees the
  // counter stay while it reads.
  for (const char* mode : {"LCK", "FILE"}) {
    const bool file_mode = std::string(mode) == "FILE";
    const std::string counter = Path(std::string("count-") + mode);
    WriteBytes(counter, "0");
    std::vector<Child> children;
    for (int k = 0; k < 8; ++k)
      children.emplace_back([&](Child&) {
        SetDbLockSleep(Db().locktable, ContendedSleep);
        LockMode(mode);
        for (int i = 0; i < 25; ++i) {
          DbLockHandle lock = 0;
          // An LCK-mode writer gives up after a number of tries, which seven others may outlast on
          // a loaded machine; FILE mode waits for a live holder however long it holds.
          while (!db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop",
                                &lock))
            if (file_mode || RunErrors().errmsg.find("timed out") == std::string::npos) ::_exit(1);
          int value = std::stoi(ReadBytes(counter));
          ::usleep(200);
          WriteBytes(counter, std::to_string(value + 1));
          db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock,
                          "shop");
        }
      });
    for (int k = 0; k < 4; ++k)
      children.emplace_back([&](Child&) {
        SetDbLockSleep(Db().locktable, ContendedSleep);
        LockMode(mode);
        for (int i = 0; i < 25; ++i) {
          // An LCK-mode reader gives up after a number of tries too.
          while (!db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
            if (file_mode || RunErrors().errmsg.find("timed out") == std::string::npos) ::_exit(1);
          const std::string before = ReadBytes(counter);
          ::usleep(500);
          if (ReadBytes(counter) != before) ::_exit(2);
          if (!db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
            ::_exit(1);
        }
      });
    for (auto& c : children)
      EXPECT_EQ(c.Wait(), 0) << mode
                             << " (1: a lock refused, 2: a reader met a writer, 3: writers at once tore the counter)";
    EXPECT_EQ(ReadBytes(counter), "200") << mode;
  }
}

TEST_F(DbLocks, AWaitingWriterKeepsNewReadersOut) {
  // A reader inside; a writer comes and waits for it; a second reader comes after the writer and
  // gets in only after the writer is done, however long the first one stays.
  LockMode("LCK");
  const std::string order = Path("order.txt");
  WriteBytes(order, "");
  auto note = [&](const char* what) { WriteBytes(order, ReadBytes(order) + what); };
  // A child tells the parent once that it waits, or that it got in without waiting.
  auto tell_once = [](Child& c) {
    static bool told = false;
    on_sleep = [&c] {
      if (!told) c.Signal();
      told = true;
      ::usleep(50000);
    };
    return [&c] {
      if (!told) c.Signal();
      told = true;
    };
  };
  Child first([&](Child& c) {
    if (!db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
      ::_exit(1);
    c.Signal();
    c.AwaitParent();
    note("1");
    db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop");
  });
  first.AwaitChild();
  Child writer([&](Child& c) {
    auto in = tell_once(c);
    DbLockHandle lock = 0;
    if (!db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
      ::_exit(1);
    in();
    note("W");
    db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
  });
  writer.AwaitChild();
  Child second([&](Child& c) {
    auto in = tell_once(c);
    if (!db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
      ::_exit(1);
    in();
    note("2");
    db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop");
    c.Signal();
  });
  second.AwaitChild();
  first.Tell();
  second.AwaitChild();
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(ReadBytes(order), "1W2");
}

TEST_F(DbLocks, AKilledWriterLeavesALockTheNextOneTakesAtOnce) {
  Child holder = Holder("LCK");
  holder.AwaitChild();
  ::kill(holder.pid, SIGKILL);
  EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
  LockMode("LCK");
  DbLockHandle lock = 0;
  ASSERT_TRUE(
      db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
      << RunErrors().errmsg;
  EXPECT_EQ(sleeps, 0);
  // The fresh stamp lies 30 seconds ahead.
  std::string stamp = ReadBytes(Path("shop.lck"));
  ASSERT_GE(stamp.size(), 4u);
  EXPECT_NEAR(static_cast<double>(LoadUint32(stamp.data())), static_cast<double>(RealServerClock() + 30), 2);
  db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
}

TEST_F(DbLocks, AStaleStampOfALiveHolderIsNotDeleted) {
  // The holder's stamp is long past: deleting its file would let a second writer in.
  Child holder = Holder("LCK");
  holder.AwaitChild();
  std::string old(4, '\0');
  StoreInt32(old.data(), 1000);
  {
    ByteRangeLock file;
    ASSERT_TRUE(file.Open(Path("shop.lck")));
    file.WriteHead(old.data(), 4);
  }
  LockMode("LCK");
  on_sleep = [&] {
    if (sleeps == 3) holder.Tell();
    ::usleep(50000);
  };
  DbLockHandle lock = 0;
  ASSERT_TRUE(
      db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
      << RunErrors().errmsg;
  EXPECT_GE(sleeps, 3);
  db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
  EXPECT_EQ(holder.Wait(), 0);
}

std::int64_t After2038() { return (std::int64_t{1} << 31) + 1000; }

TEST_F(DbLocks, StampsStayValidPast2038) {
  // The stamp's 32 bits read unsigned: a holder's fresh stamp is live, so a reader waits.
  CurrentRun().settings.server_clock = After2038;
  Child holder = Holder("LCK");
  holder.AwaitChild();
  std::string stamp = ReadBytes(Path("shop.lck"));
  ASSERT_GE(stamp.size(), 4u);
  EXPECT_EQ(LoadUint32(stamp.data()), static_cast<std::uint32_t>(After2038() + 30));
  LockMode("LCK");
  on_sleep = [&] {
    if (sleeps == 2) holder.Tell();
    ::usleep(50000);
  };
  EXPECT_TRUE(db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
      << RunErrors().errmsg;
  EXPECT_GE(sleeps, 2);
  EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(DbLocks, TwentyLocksAtOnceAndNoMore) {
  LockMode("LCK");
  DbLockHandle locks[21] = {};
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors,
                              "db" + std::to_string(i), &locks[i]))
        << RunErrors().errmsg;
  EXPECT_FALSE(db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "db20",
                             &locks[20]));
  EXPECT_EQ(RunErrors().errmsg, "More than 20 open DB write locks.");
  EXPECT_FALSE(ByteRangeLock::IsLockedByOther(Path("db20.lck")));
  // Another process sees the twenty held.
  Child probe([&](Child&) { ::_exit(ByteRangeLock::IsLockedByOther(Path("db3.lck")) ? 0 : 1); });
  EXPECT_EQ(probe.Wait(), 0);
  for (int i = 0; i < 20; ++i)
    db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &locks[i],
                    "db" + std::to_string(i));
  EXPECT_EQ(HeldDbWriteLocks(Db().locktable), 0);
}

TEST_F(DbLocks, NoneTakesNothingAndAnyOtherModeLocks) {
  LockMode("none");
  DbLockHandle lock = 0;
  EXPECT_TRUE(
      db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock));
  EXPECT_TRUE(db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"));
  EXPECT_FALSE(tree.Exists("shop.lck"));
  LockMode("whatever");
  EXPECT_EQ(Db().locktable.mode, kDbLockLCK);
  LockMode("File");
  EXPECT_EQ(Db().locktable.mode, kDbLockFILE);
}

std::string Count(std::int32_t n) {
  std::string word(4, '\0');
  StoreInt32(word.data(), n);
  return word;
}

TEST_F(DbLocks, FileModeFilesAndAbandonedReaderCounts) {
  LockMode("FILE");
  DbLockHandle lock = 0;
  ASSERT_TRUE(
      db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
      << RunErrors().errmsg;
  EXPECT_EQ(tree.Read("shop.wlk"), "LCK");
  db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
  EXPECT_TRUE(tree.Exists("shop.wuk"));
  EXPECT_FALSE(tree.Exists("shop.wlk"));
  // Crashed readers left 3: a writer resets it after 31 unchanged checks.
  WriteBytes(Path("shop.ulk"), Count(3));
  sleeps = 0;
  ASSERT_TRUE(
      db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
      << RunErrors().errmsg;
  EXPECT_EQ(sleeps, 30);
  EXPECT_EQ(LoadInt32(tree.Read("shop.ulk").data()), 0);
  db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
}

TEST_F(DbLocks, FileModeKeepsTheCountOfALiveReader) {
  Child reader([this](Child& c) {
    LockMode("FILE");
    if (!db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
      ::_exit(1);
    c.Signal();
    c.AwaitParent();
    db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop");
  });
  reader.AwaitChild();
  LockMode("FILE");
  on_sleep = [&] {
    if (sleeps == 40) reader.Tell();
    if (sleeps >= 40) ::usleep(50000);
  };
  DbLockHandle lock = 0;
  ASSERT_TRUE(
      db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
      << RunErrors().errmsg;
  EXPECT_GE(sleeps, 40);  // not forced after 31 checks while the reader was inside
  EXPECT_EQ(LoadInt32(tree.Read("shop.ulk").data()), 0);
  db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
  EXPECT_EQ(reader.Wait(), 0);
}

TEST_F(DbLocks, FileModeNeverTakesOverALiveHolder) {
  // However long a live writer holds the lock, neither a writer nor a reader takes it from it.
  for (bool writer : {true, false}) {
    Child holder = Holder("FILE");
    holder.AwaitChild();
    LockMode("FILE");
    sleeps = 0;
    on_sleep = [&] {
      if (sleeps == 100) holder.Tell();
      if (sleeps >= 100) ::usleep(50000);
    };
    DbLockHandle lock = 0;
    bool result =
        writer ? db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop",
                               &lock)
               : db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop");
    holder.Tell();  // at the latest now (a second go is not read)
    EXPECT_TRUE(result) << RunErrors().errmsg;
    EXPECT_GE(sleeps, 100) << (writer ? "writer" : "reader");
    if (writer)
      db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
    else db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop");
    EXPECT_EQ(holder.Wait(), 0);
  }
}

TEST_F(DbLocks, FileModeLeavesEveryStateThatProcessesWhichEndedLeft) {
  // The lock files as processes killed at any step leave them (nobody holds any of them now).
  // The first lock waits the given number of seconds and takes the lock over or forces the
  // count; afterwards the files are in their state at rest, and the next read and write lock
  // of each kind comes at once, leaving a count of 0.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    bool writer;
    int waits;
  } cases[] = {
      {"a writer ended holding the lock", {{"wlk", "LCK"}}, true, 61},
      {"a writer ended holding the lock, and a reader comes", {{"wlk", "LCK"}}, false, 61},
      {"a writer ended holding .wlk beside a .wuk", {{"wuk", ""}, {"wlk", "LCK"}}, true, 61},
      {"the same, and a reader comes", {{"wuk", ""}, {"wlk", "LCK"}}, false, 61},
      {"a reader ended changing the count", {{"wuk", ""}, {"lck", Count(2)}}, false, 31},
      {"a reader ended changing a count made beside another",
       {{"wuk", ""}, {"ulk", Count(1)}, {"lck", Count(1)}},
       false,
       31},
      {"the same, and a writer comes", {{"wuk", ""}, {"ulk", Count(1)}, {"lck", Count(1)}}, true, 61},
  };
  LockMode("FILE");
  for (const auto& c : cases) {
    for (const char* ext : {"wuk", "wlk", "ulk", "lck"}) RemoveFile(Path(std::string("shop.") + ext));
    for (const auto& [ext, content] : c.files) WriteBytes(Path(std::string("shop.") + ext), content);
    for (int round = 0; round < 3; ++round) {
      const bool writer = round == 0 ? c.writer : round == 1;
      sleeps = 0;
      DbLockHandle lock = 0;
      bool result =
          writer ? db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop",
                                 &lock)
                 : db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop");
      ASSERT_TRUE(result) << c.what << ", round " << round << ": " << RunErrors().errmsg;
      EXPECT_EQ(sleeps, round == 0 ? c.waits : 0) << c.what << ", round " << round;
      if (writer)
        db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
      else
        EXPECT_TRUE(
            db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
            << c.what << ": " << RunErrors().errmsg;
      EXPECT_TRUE(tree.Exists("shop.wuk")) << c.what << ", round " << round;
      EXPECT_FALSE(tree.Exists("shop.wlk")) << c.what << ", round " << round;
      EXPECT_FALSE(tree.Exists("shop.lck")) << c.what << ", round " << round;
      if (tree.Exists("shop.ulk")) {
        EXPECT_EQ(LoadInt32(tree.Read("shop.ulk").data()), 0) << c.what << ", round " << round;
      }
    }
  }
}

TEST_F(DbLocks, FileModeTakesALockNameThatNoFileHasForAStaleLock) {
  // A directory or a link that leads nowhere under a lock file's name stands for no state: after
  // the waits for a stale lock it goes (or, when it cannot, the lock is refused), and every wait
  // on the way is a sleep. Each case runs in a child that an alarm ends should it spin for ever.
  struct Case {
    const char* what;
    const char* ext;
    bool directory;  // else a dangling link
    bool writer;
    int waits;          // before it goes
    bool full = false;  // a directory with a file in it, which stays: refused
  } cases[] = {
      {"a directory as the changing count", "lck", true, false, 31},
      {"a dangling link as the changing count", "lck", false, false, 31},
      {"a directory as the count at rest", "ulk", true, false, 31},
      {"a directory as the held write lock", "wlk", true, true, 61},
      {"a dangling link as the held write lock", "wlk", false, true, 61},
      {"a directory as the free write lock", "wuk", true, true, 61},
      {"a directory with a file in it as the held write lock", "wlk", true, true, 61, true},
  };
  for (const auto& c : cases) {
    for (const char* ext : {"wuk", "wlk", "ulk", "lck"}) std::filesystem::remove_all(Path(std::string("shop.") + ext));
    const std::string name = Path(std::string("shop.") + c.ext);
    if (c.directory) std::filesystem::create_directory(name);
    else std::filesystem::create_symlink(Path("nowhere"), name);
    if (c.full) WriteBytes(name + "/x", "x");
    Child run([&](Child&) {
      ::alarm(60);
      LockMode("FILE");
      sleeps = 0;
      DbLockHandle lock = 0;
      const bool result = c.writer ? db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable,
                                                   CurrentRun().errors, "shop", &lock)
                                   : db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable,
                                                  CurrentRun().errors, "shop");
      const std::string& message = RunErrors().errmsg;
      if (c.full)
        ::_exit(!result && message.starts_with("Lock file ") && message.ends_with("shop.wlk is not a file") ? 0 : 4);
      if (!result || sleeps < c.waits || sleeps > c.waits + 2) ::_exit(5);
      if (c.writer)
        db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
      else if (!db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop"))
        ::_exit(6);
      // The next lock of each kind comes at once.
      sleeps = 0;
      if (!db_read_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop") ||
          !db_read_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop") ||
          !db_write_lock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, "shop", &lock))
        ::_exit(7);
      db_write_unlock(CurrentRun().settings, CurrentRun().files, Db().locktable, CurrentRun().errors, &lock, "shop");
      ::_exit(sleeps == 0 ? 0 : 8);
    });
    EXPECT_EQ(run.Wait(), 0) << c.what << " (4: not refused, 5: not taken after the waits, 6-8: the next locks; "
                             << 128 + SIGALRM << ": it spun)";
    EXPECT_EQ(std::filesystem::is_symlink(name) || std::filesystem::is_directory(name), c.full) << c.what;
  }
}

}  // namespace
