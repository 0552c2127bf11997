// File built-ins where a page case cannot show the fault: locks held by other processes, writes
// that fail half-way, moves across file systems, listing dates, a listing of many entries, links
// out of the trees, and copies in blocks from a member host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/variables.h"
#include "files/directories.h"
#include "files/file_move.h"
#include "files/file_tests.h"
#include "files/listing.h"
#include "files/member_host.h"
#include "files/script_locks.h"
#include "files/sys_copy.h"
#include "files/tree_repair.h"
#include "language/run.h"
#include "platform/directories.h"
#include "tests/support/current_file_context.h"
#include "tests/support/fake_member_host.h"
#include "tests/support/installed_trees.h"

namespace {

// Takes over d: the text is copied out first because the Data is freed here, so a caller must not
// use it again.
std::string Answer(Data* d) {
  std::string text = d->first();
  DataFree(d);
  return text;
}

// The column comes before the row. For a copy, the cells of row 0 hold from column 1 on the
// completeness, the bytes present so far and the full length; an error text is at column 0, row 1.
std::string Tag(int col, int row) { return DataGetIndex(GetData(CurrentRun().vars, "TAGRESULTS"), col, row); }

class FileBuiltins : public ::testing::Test {
 protected:
  // The copy built-ins leave their details in the variable TAGRESULTS, which Tag reads back, so a
  // variable table has to be in place before a test body runs.
  void SetUp() override {
    InstallTrees(tree);
    PushVariableTable(CurrentRun().vars);
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }
  Data* Text(const char* s) { return DataCreateString(s); }
  std::string Lock(const char* name, const char* tries, const char* wait) {
    Data *n = Text(name), *t = Text(tries), *w = Text(wait), *x = Text("");
    std::string answer = Answer(FileLock2(CurrentFileContext(), n, t, w, x));
    for (Data* d : {n, t, w, x}) DataFree(d);
    return answer;
  }
  std::string Unlock(const char* name) {
    Data* n = Text(name);
    std::string answer = Answer(FileUnlock2(CurrentFileContext(), n));
    DataFree(n);
    return answer;
  }

  TempTree tree;
};

// A child process that runs `body` and then waits until told to end.
struct Holder {
  pid_t pid = -1;
  // Two pipes, one for each direction: the child reports through ready whether body succeeded,
  // then blocks on go until the destructor writes to it.
  int go[2] = {-1, -1};
  int ready[2] = {-1, -1};
  template <typename F>
  explicit Holder(F body) {
    EXPECT_EQ(::pipe(go), 0);
    EXPECT_EQ(::pipe(ready), 0);
    pid = ::fork();
    // The child leaves through _exit, so neither the rest of the test nor the destructors of its
    // copy of the fixture run in the second process.
    if (pid == 0) {
      char c = body() ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(go[0], &c, 1);
      ::_exit(0);
    }
  }
  // Blocks until the child has run body, which makes the order certain: after a true result the
  // child holds what it was meant to take.
  bool Ready() {
    char c = 0;
    return ::read(ready[0], &c, 1) == 1 && c == 'y';
  }
  // Waits for the child to end before returning. The child does not unlock anything itself; its
  // locks go away with the process, so the parent can take them right after the scope closes.
  ~Holder() {
    char c = 'x';
    (void)!::write(go[1], &c, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
  }
};

TEST_F(FileBuiltins, LocksExcludeOtherProcessesAndASecondLockOfTheRequest) {
  {
    // The lock must be taken in a child, since record locks of the fcntl kind do not conflict
    // within a single process.
    Holder other([&] { return Lock("/data.txt", "1", "0") == "TRUE"; });
    ASSERT_TRUE(other.Ready());
    EXPECT_EQ(Lock("/data.txt", "5", "0"), "FALSE");  // one try at once
    EXPECT_EQ(Unlock("/data.txt"), "FALSE");          // held by the other, not by us
  }
  EXPECT_EQ(Lock("/data.txt", "1", "0"), "TRUE");
  // The same request asks twice. The kernel grants a process its own fcntl record locks again, so
  // a refusal here needs bookkeeping besides such a lock.
  EXPECT_EQ(Lock("/data.txt", "1", "0"), "FALSE");
  EXPECT_EQ(Unlock("/data.txt"), "TRUE");
  EXPECT_EQ(Unlock("/data.txt"), "FALSE");
  // Unlocking leaves the .flk file behind, in whichever tree it was made, and the next line shows
  // that a leftover file does not count as a lock.
  EXPECT_TRUE(tree.Exists("private/data.txt.flk") || tree.Exists("public/data.txt.flk"));
  EXPECT_EQ(Lock("/data.txt", "1", "0"), "TRUE");
}

TEST_F(FileBuiltins, LocksSeeALockOfAnotherProgram) {
  // The script opens the file with r+, which does not create it, so it has to exist beforehand.
  tree.Write("public/p.txt.flk", "");
  // lockf takes the length before the start: the lock begins at byte 2**32 and covers 2**32+1
  // bytes, so it ends at byte 2**33. The engine is refused only if its own lock overlaps this
  // range.
  std::string script =
      "import fcntl,sys\nf=open(sys.argv[1],'r+')\n"
      "fcntl.lockf(f,fcntl.LOCK_EX|fcntl.LOCK_NB,2**32+1,2**32,0)\n"
      "print('locked',flush=True)\nsys.stdin.read()\n";
  // The child closes its copies of the parent's ends. If it kept the write end of to_child, its
  // stdin would not reach end of file when the parent closes that pipe, and waitpid would hang.
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    ::execlp("python3", "python3", "-c", script.c_str(), tree.Path("public/p.txt.flk").c_str(), nullptr);
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  std::FILE* out = ::fdopen(from_child[0], "r");
  char line[32] = {};
  // Reading the line makes sure the lock is held before the engine tries. If python3 cannot be
  // started, the pipe closes without output and the test stops here.
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  EXPECT_STREQ(line, "locked\n");
  EXPECT_EQ(Lock("/p.txt", "1", "0"), "FALSE");
  ::close(to_child[1]);
  ::waitpid(pid, nullptr, 0);
  std::fclose(out);
  EXPECT_EQ(Lock("/p.txt", "1", "0"), "TRUE");
}

TEST_F(FileBuiltins, LockArgumentsThatAreNoNumbersCreateNothing) {
  // Each bad text is tried both as the number of tries and as the wait. The arguments have to be
  // checked before the lock file is created, or the .flk file would be found below.
  for (const char* bad : {"two", "1e3", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Lock("/n.txt", bad, "0"), "FALSE");
    EXPECT_EQ(Lock("/n.txt", "1", bad), "FALSE");
  }
  EXPECT_FALSE(tree.Exists("private/n.txt.flk") || tree.Exists("public/n.txt.flk"));
  EXPECT_EQ(Lock("", "1", "0"), "FALSE");
}

// A copy or a move whose writes fail half-way (the file-size limit stands in for a full disk).
TEST_F(FileBuiltins, AWriteThatFailsHalfWayLeavesTargetAndSource) {
  std::string big(20000, 'b');
  tree.Write("public/src.txt", big);
  tree.Write("public/dst.txt", "old target");
  // The limit is set in a child because it holds for the whole process, and a lowered hard limit
  // cannot be raised again without privilege.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The file has 20000 bytes, so a write gets through 8192 of them and then fails. With SIGXFSZ
    // ignored the write returns an error instead of killing the process.
    struct rlimit limit {
      8192, 8192
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool copy_failed = Answer(sys_cp(CurrentFileContext(), "/src.txt", "/dst.txt", "1", "0")) == "ERROR" &&
                       Tag(0, 1) == "Error Writing Output File";
    bool move_failed = Answer(sys_mv(CurrentFileContext(), "/src.txt", "/none/x.txt")) == "ERROR";
    bool fix_failed = myrename(tree.Path("public/src.txt"), tree.Path("private/src.txt")) == 1;
    ::_exit(copy_failed && move_failed && fix_failed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit status has a meaning only after a normal exit; a child ended by a signal must not
  // pass for one that returned 0.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tree.Read("public/dst.txt"), "old target");
  EXPECT_EQ(tree.Read("public/src.txt"), big);
  EXPECT_FALSE(tree.Exists("private/src.txt"));
  // Nothing else may be in the directory, so a half-written temporary file left by a failed copy
  // or move would be noticed.
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("public")))
    EXPECT_TRUE(e.path().filename() == "src.txt" || e.path().filename() == "dst.txt") << e.path();
}

TEST_F(FileBuiltins, AMoveAcrossFileSystemsCopiesThenRemoves) {
  struct stat shm {
  }, tmp{};
  // A rename works only within one file system. When both directories are on the same device the
  // copying path would not be reached, so the test is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(tree.root().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system";
  char pattern[] = "/dev/shm/karvis-test-XXXXXX";
  std::string shmroot = ::mkdtemp(pattern);
  // With the public tree on /dev/shm and the private one in the temporary tree, a move between the
  // two sides crosses the file systems in either direction.
  CurrentRun().settings.config.physicalpathpublic = shmroot;
  std::FILE* f = std::fopen((shmroot + "/m.txt").c_str(), "w");
  std::fputs("moving", f);
  std::fclose(f);
  EXPECT_EQ(Answer(f_fixprivate(CurrentFileContext(), "/m.txt")), "TRUE");
  EXPECT_EQ(tree.Read("private/m.txt"), "moving");
  EXPECT_FALSE(std::filesystem::exists(shmroot + "/m.txt"));
  EXPECT_EQ(Answer(sys_mv(CurrentFileContext(), "/m.txt", shmroot + "/n.txt")), "");
  EXPECT_FALSE(tree.Exists("private/m.txt"));
  std::filesystem::remove_all(shmroot);
}

TEST_F(FileBuiltins, ListingDatesAndTheHiddenCgiDirectory) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the string that getenv returned; afterwards old serves
  // merely to tell whether TZ was set at all.
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  tree.Write("public/dated.txt", "x");
  struct std::tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so 104 and 2 mean March 2004, listed as 03/05/04.
  // timegm reads the fields as UTC, which matches the TZ set above.
  t.tm_year = 104;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  struct timespec times[2] = {{timegm(&t), 0}, {timegm(&t), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path("public/dated.txt").c_str(), times, 0), 0);
  tree.MakeDir("public/cgi-bin/inner");
  // The CGI directory lies one level below cgi-bin, yet the listing of / must leave out cgi-bin
  // itself, so one row remains.
  CurrentRun().settings.config.pathcgi = tree.Path("public/cgi-bin/inner");
  Data* root = sys_ls(CurrentFileContext(), "/");
  ASSERT_EQ(root->rows, 1);
  EXPECT_EQ(DataGetIndex(root, 0, 0), "dated.txt");
  EXPECT_EQ(DataGetIndex(root, 2, 0), "03/05/04 14:07:09");
  DataFree(root);
  EXPECT_EQ(Answer(sys_ls(CurrentFileContext(), "/cgi-bin")),
            "inner");  // only the listing of / hides it
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// A directory of some twenty thousand entries: files on the private side, a third of them on the
// public side too, and directories on the private side, half of them on the public side too. Each group shows what was
// read last first: the private entries, then the public ones, a directory in both once where the public one was.
TEST_F(FileBuiltins, ALargeListingKeepsItsOrder) {
  constexpr int kFiles = 20000, kDirs = 200;
  tree.MakeDir("private/big");
  tree.MakeDir("public/big");
  // Returns nothing because ASSERT_EQ needs a void function; a failure leaves this lambda and not
  // the test. Plain system calls create the many empty entries.
  auto make = [&](const std::string& name, bool dir) {
    std::string path = tree.Path(name);
    if (dir) ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << name;
    else ASSERT_EQ(::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0644)), 0) << name;
  };
  for (int i = 0; i < kFiles; ++i) {
    std::string n = std::to_string(i);
    make("private/big/f" + n, false);
    if (i % 3 == 0) make("public/big/f" + n, false);
    if (i >= kDirs) continue;
    make("private/big/d" + n, true);
    if (i % 2 == 0) make("public/big/d" + n, true);
  }
  for (bool five : {false, true}) {
    SCOPED_TRACE(five ? "FILELIST" : "SYSLS");
    std::vector<std::string> dirs, files;  // "name side" in the order read
    for (const char* side : {"private", "public"}) {
      std::vector<std::string> names;
      // The order of entries depends on the file system, so the expected rows are derived from
      // reading the same directories and not from the order of creation.
      ASSERT_TRUE(ReadDirectoryNames(tree.Path(std::string(side) + "/big"), &names));
      for (const std::string& name : names) {
        bool is_public = side[1] == 'u';
        // Directories exist on the public side only for even numbers, and those are on the private
        // side too, so a public name starting with d is sure to have a twin.
        bool twin = is_public && name[0] == 'd';
        // SYSLS shows a shared directory at its private place, so the public one is left out here.
        // FILELIST shows it as MIRROR at the public place, and the private one is dropped below.
        if (twin && !five) continue;
        (name[0] == 'd' ? dirs : files).push_back(name + (twin ? " MIRROR" : is_public ? " PUBLIC" : " PRIVATE"));
      }
    }
    std::vector<std::string> expected;
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
      // A directory in both trees is shown once, where the public one was read.
      std::string name = it->substr(0, it->find(' '));
      bool mirrored = std::stoi(name.substr(1)) % 2 == 0;
      if (!(five && mirrored && it->ends_with(" PRIVATE"))) expected.push_back(*it);
    }
    expected.insert(expected.end(), files.rbegin(), files.rend());
    Data* listing = five ? do_filelist(CurrentFileContext(), "/big") : sys_ls(CurrentFileContext(), "/big");
    // Both listings come to 26867 rows: 200 directories, 20000 private files and the 6667 public
    // ones whose number is divisible by 3. A mismatch stops the test before expected is indexed
    // out of range.
    ASSERT_EQ(listing->rows, static_cast<int>(expected.size()));
    for (int row = 0; row < listing->rows; ++row) {
      const std::string& want = expected[static_cast<std::size_t>(row)];
      std::string got = DataGetIndex(listing, 0, row);
      if (five) got += " " + DataGetIndex(listing, 4, row);
      else got += want.substr(want.find(' '));  // SYSLS has no side cell
      ASSERT_EQ(got, want) << "row " << row;
    }
    DataFree(listing);
  }
}

TEST_F(FileBuiltins, TreeRepairDoesNotFollowALinkOutOfTheTrees) {
  TempTree outside;
  outside.MakeDir("secret/deeper");
  tree.MakeDir("private/app/sub");
  std::filesystem::create_directory_symlink(outside.Path("secret"), tree.Path("private/app/link"));
  EXPECT_EQ(Answer(f_fixdirs(CurrentFileContext(), "/app")), "");
  EXPECT_TRUE(std::filesystem::is_directory(tree.Path("public/app/sub")));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("public/app/link")));
  EXPECT_FALSE(std::filesystem::exists(outside.Path("secret/deeper/deeper")));
  // The one entry is deeper, made above, so the repair has created nothing behind the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.Path("secret")), {}), 1);
}

// A member host serving one file in blocks.
std::string served;
bool ServeBlock(Variables&, Files&, const std::string&, const std::string&, long offset, long length,
                std::string* block, long* filelength) {
  // substr throws when the offset lies beyond the end, so this case is refused first. A length of
  // 0 asks for the rest, and a block reaching past the end is shortened.
  if (offset > static_cast<long>(served.size())) return false;
  *block =
      served.substr(static_cast<std::size_t>(offset), length ? static_cast<std::size_t>(length) : std::string::npos);
  *filelength = static_cast<long>(served.size());
  return true;
}

TEST_F(FileBuiltins, ABlockCopyFromAMemberHostReplacesTheFileOnlyWhenComplete) {
  FakeMemberHost host(nullptr, ServeBlock);
  served.clear();
  for (int i = 0; i < 10000; ++i) served += static_cast<char>('a' + i % 26);
  tree.Write("public/got.txt", "old");
  struct Step {
    const char* position;
    const char* complete;
    // The bytes present after the step, not the size of the block: positions count from 1, so the
    // last step starts at offset 8000 and adds the remaining 2000.
    const char* count;
  } steps[] = {{"1", "INCOMPLETE", "4000"}, {"4001", "INCOMPLETE", "8000"}, {"8001", "COMPLETE", "10000"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.position);
    EXPECT_EQ(Answer(sys_cp(CurrentFileContext(), "hostb:/f.txt", "/got.txt", s.position, "4000")), "");
    EXPECT_EQ(Tag(1, 0), s.complete);
    EXPECT_EQ(Tag(2, 0), s.count);
    EXPECT_EQ(Tag(3, 0), "10000");
    if (std::string(s.complete) == "INCOMPLETE") { EXPECT_EQ(tree.Read("public/got.txt"), "old"); }
  }
  EXPECT_EQ(tree.Read("public/got.txt"), served);
  EXPECT_FALSE(tree.Exists("public/got.txt.trx"));

  // A block after a missing one, and a block ending short of what the file holds, are refused.
  EXPECT_EQ(Answer(sys_cp(CurrentFileContext(), "hostb:/f.txt", "/two.txt", "1", "4000")), "");
  // Bytes 1 to 4000 are there, so a block starting at 8001 would leave a hole from 4001 to 8000.
  EXPECT_EQ(Answer(sys_cp(CurrentFileContext(), "hostb:/f.txt", "/two.txt", "8001", "2000")), "ERROR");
  EXPECT_EQ(Tag(0, 1), "Seek To Offset Failed On Output File");
  // This block would end at byte 2000 although 4000 are already present.
  EXPECT_EQ(Answer(sys_cp(CurrentFileContext(), "hostb:/f.txt", "/two.txt", "1001", "1000")), "ERROR");
  EXPECT_EQ(Tag(0, 1), "Output File is longer than offset+block");
  EXPECT_FALSE(tree.Exists("public/two.txt") || tree.Exists("private/two.txt"));
  // The whole file in one block goes straight to its name.
  EXPECT_EQ(Answer(sys_cp(CurrentFileContext(), "hostb:/f.txt", "/whole.txt", "1", "0")), "");
  EXPECT_EQ(Tag(1, 0), "COMPLETE");
  EXPECT_EQ(tree.Read("public/whole.txt"), served);
}

TEST_F(FileBuiltins, InsideASandboxMemberHostNamesAreRefused) {
  int calls = 0;
  // The lambda below captures nothing and reaches calls through this static pointer. It is set in
  // a separate statement because a static initializer runs only once, while calls is new each time
  // the test runs.
  static int* counter = nullptr;
  counter = &calls;
  FakeMemberHost host(
      [](Variables&, Files&, const std::string&, const std::string&, const std::vector<std::string>&, Data** out1,
         Data**) {
        ++*counter;
        *out1 = DataCreateTrue();
        return true;
      },
      nullptr);
  Data* area = DataCreateString(tree.Path("private/app"));
  SandboxStart(CurrentRun().files, area, area);
  DataFree(area);
  EXPECT_EQ(Answer(sys_ls(CurrentFileContext(), "hostb:/app")), "ERROR");
  EXPECT_EQ(Answer(f_isfile(CurrentFileContext(), "hostb:/app/x")), "FALSE");
  EXPECT_EQ(Answer(sys_rm(CurrentFileContext(), "hostb:/app/x")), "ERROR");
  EXPECT_EQ(Answer(sys_cp(CurrentFileContext(), "hostb:/app/x", "hostb:/app/y", "1", "0")), "ERROR");
  EXPECT_EQ(Tag(0, 0), "FALSE");
  // Even names under the permitted /app are refused before the host is asked. The single call
  // after SandboxLeave shows that the fake host was in place and would have been counted.
  EXPECT_EQ(calls, 0);
  SandboxLeave(CurrentRun().files);
  EXPECT_EQ(Answer(f_isfile(CurrentFileContext(), "hostb:/app/x")),
            "TRUE");  // outside a sandbox the host is asked
  EXPECT_EQ(calls, 1);
}

}  // namespace
