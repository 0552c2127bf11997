// A run keeps the files of a database it reads or writes open between built-ins: every read and
// write still sees what other processes did to the database meanwhile, and never uses a file
// that its name no longer leads to.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/db_locks.h"
#include "database/le_fields.h"
#include "language/run.h"
#include "platform/byte_lock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

// The text arguments of one built-in call, and what it answers, freed at the end of the call.
struct Args {
  std::vector<Data*> made;
  Data* operator()(const std::string& text) { return Keep(DataCreateString(text)); }
  Data* Keep(Data* data) {
    made.push_back(data);
    return data;
  }
  ~Args() {
    for (Data* d : made) DataFree(d);
  }
};

class KeptFiles : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    tree.Write("shop.conf", "WHO,STR,Y,12\n");
    tree.Write("dump.html", "x = DBFIND('shop', '', 1, 1000, 'record who', 'all.txt') DISPLAY x[1,1] /DISPLAY");
  }
  // One DBADD of this process, the way a page's run makes it.
  std::string Add(const std::string& who) {
    PutData(CurrentRun().vars, "WHO", DataCreateString(who));
    Data* name = DataCreateString("shop");
    Data* none = DataCreateString("");
    std::string answer = Answer(DBAdd(Cx(), name, none));
    DataFree(name);
    DataFree(none);
    return answer;
  }
  // One DBFIND of this process through the RECORD section: its hits as "number:who ...", or its
  // message.
  std::string Find(const std::string& query = "RECORD > 0") {
    Args a;
    Data* hits = DBSearch(Cx(), a("shop"), a(query), a("1"), a("1000"), a(""), a(""), a(""), a("RECORD WHO"));
    a.Keep(hits);
    Data* status = GetData(CurrentRun().vars, "DBRESULTS");
    const bool found = status->first() == "TRUE";
    std::string out = found ? "" : status->cell(0, 1);
    for (int r = 0; found && r < std::stoi(status->cell(4, 0)); ++r)
      out += (r ? " " : "") + hits->cell(0, r) + ":" + hits->cell(1, r);
    DataFreeIfNecessary(status);
    return out;
  }
  // One DBGETREC of this process: the record's WHO, or the message.
  std::string GetRec(const std::string& number, const std::string& flag) {
    Args a;
    Data* status = a.Keep(DBGetRec(Cx(), a("shop"), a(number), a(flag), a("0")));
    if (status->first() != "TRUE") return status->cell(0, 1);
    Data* who = GetData(CurrentRun().vars, "WHO");
    const std::string text = who->first();
    DataFreeIfNecessary(who);
    return text;
  }
  // A new database of one record, which this process wrote and read: it keeps the files open.
  void OneRecordKept(const std::string& what) {
    ASSERT_EQ(Other("r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY"), "TRUE") << what;
    ASSERT_EQ(Add("a"), "TRUE,1;OK") << what;
    ASSERT_EQ(Find(), "1:a") << what;
  }
  // Another process's page.
  std::string Other(const std::string& page) {
    tree.Write("other.html", page);
    return RunEngine(tree.root(), "other.html").out;
  }
  // The live records as "number:who ...", or what the search answered.
  std::string Dump() {
    RemoveFile(Path("all.txt"));
    ChildResult run = RunEngine(tree.root(), "dump.html");
    if (run.out != "TRUE") return run.out;
    std::string all;
    for (const auto& line : CompleteCsvLines(tree.Read("all.txt")))
      all += (all.empty() ? "" : " ") + line[0] + ":" + line[1];
    return all;
  }
};

TEST_F(KeptFiles, EachWriteSeesWhatOtherProcessesDid) {
  struct Case {
    const char* what;
    const char* other;                      // the other process's pages, between this process's two adds
    const char* second;                     // this process's second add answers
    const char* after;                      // the live records then
    const char* schema = "WHO,STR,Y,12\n";  // the schema then written for it
    const char* then = "";                  // and its next page
  } cases[] = {
      {"an add", "who = 'b' r = DBADD('shop')", "TRUE,3;OK", "1:a 2:b 3:c"},
      {"a delete and an index build", "r = DBDELETE('shop', '1') r = DBINDEX('shop', 10)", "TRUE,2;OK", "2:c"},
      {"a purge, which puts a new file in place", "r = DBDELETE('shop', '1') r = DBPURGE('shop')", "TRUE,2;OK", "2:c"},
      {"a new database under the name, with another field before WHO", "", "TRUE,1;OK", "1:c",
       "N,INT,N,4\nWHO,STR,Y,12\n", "r = DBCREATE('shop')"},
      {"a move away, and a new database under the name", "r = DBMOVE('shop', 'gone')", "TRUE,1;OK", "1:c",
       "WHO,STR,Y,12\n", "r = DBCREATE('shop')"},
      {"a kill", "r = DBKILL('shop')", "FALSE;error opening DB: shop.db", "ERROR"},
  };
  for (const auto& c : cases) {
    tree.Write("shop.conf", "WHO,STR,Y,12\n");
    ASSERT_EQ(Other("r = DBKILL('gone') r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY"), "TRUE");
    ASSERT_EQ(Add("a"), "TRUE,1;OK") << c.what;
    Other(c.other);
    tree.Write("shop.conf", c.schema);
    Other(c.then);
    EXPECT_EQ(Add("c"), c.second) << c.what;
    if (IsRegularFile(Path("shop.db"))) { EXPECT_EQ(Problems("shop"), "") << c.what; }
    EXPECT_EQ(Dump(), c.after) << c.what;
  }
  EXPECT_FALSE(IsRegularFile(Path("shop.db"))) << "the write after the kill made no database";
}

TEST_F(KeptFiles, EachReadSeesWhatOtherProcessesDid) {
  struct Case {
    const char* what;
    const char* other;  // the other process's pages, between this process's two reads
    const char* found;  // what the second DBFIND finds
    const char* last;   // and DBGETREC of the last record
    const char* schema = "WHO,STR,Y,12\n";
    const char* then = "";
  } cases[] = {
      {"an add", "who = 'c' r = DBADD('shop')", "1:a 2:x 3:b 4:c", "c"},
      {"a delete, an add and an index build, which puts a new index in place",
       "r = DBDELETE('shop', '2') who = 'c' r = DBADD('shop') r = DBINDEX('shop', 10)", "1:a 3:b 4:c", "c"},
      {"an edit, which moves the record to the end", "who = 'y' r = DBEDIT('shop', '2')", "1:a 3:b 2:y", "b"},
      {"a purge, which puts new files in place, and an add to them",
       "r = DBDELETE('shop', '2') r = DBPURGE('shop') who = 'c' r = DBADD('shop')", "1:a 3:b 4:c", "c"},
      {"a new database under the name, with another field before WHO", "r = DBKILL('shop')", "1:z", "z",
       "N,INT,N,4\nWHO,STR,Y,12\n", "r = DBCREATE('shop') who = 'z' r = DBADD('shop') r = DBINDEX('shop', 10)"},
      {"a move away, and a new database under the name", "r = DBMOVE('shop', 'gone')", "1:z", "z", "WHO,STR,Y,12\n",
       "r = DBCREATE('shop') who = 'z' r = DBADD('shop')"},
      {"a kill", "r = DBKILL('shop')", "error opening input file shop.db", "error opening input file shop.db"},
  };
  for (const auto& c : cases) {
    tree.Write("shop.conf", "WHO,STR,Y,12\n");
    ASSERT_EQ(Other("r = DBKILL('gone') r = DBCREATE('shop') who = 'a' r = DBADD('shop') who = 'x' r = DBADD('shop') "
                    "who = 'b' r = DBADD('shop') r = DBINDEX('shop', 10) DISPLAY r[1,1] /DISPLAY"),
              "TRUE");
    // This process's reads keep the files open, and a write of its own keeps them writable.
    ASSERT_EQ(Find(), "1:a 2:x 3:b") << c.what;
    ASSERT_EQ(GetRec("", "LAST"), "b") << c.what;
    Other(c.other);
    tree.Write("shop.conf", c.schema);
    Other(c.then);
    EXPECT_EQ(Find(), c.found) << c.what;
    EXPECT_EQ(GetRec("", "LAST"), c.last) << c.what;
    EXPECT_EQ(Find(), c.found) << c.what << ", read again";
  }
}

TEST_F(KeptFiles, WorkADeadWriterLeftBetweenTwoBuiltInsIsPutRightByTheSecond) {
  // This process's first write and read look for such work under the database's names; a
  // writer that dies after them leaves it, and the next write or read of this process puts it
  // right before it goes on.
  struct Case {
    const char* what;
    std::vector<std::string> left;   // names given a copy of the data file
    std::vector<std::string> empty;  // names given an empty file
  } cases[] = {
      {"an exchange past its new data file, the old one under its second name", {"shop.tdb"}, {}},
      {"a rebuild's mark beside its new data file", {"shop.db2"}, {"shop.jnl"}},
  };
  for (const auto& c : cases)
    for (bool write : {true, false}) {
      const std::string what = std::string(c.what) + (write ? ", a write" : ", a read");
      ASSERT_NO_FATAL_FAILURE(OneRecordKept(what));
      for (const std::string& name : c.left) tree.Write(name, tree.Read("shop.db"));
      for (const std::string& name : c.empty) tree.Write(name, "");
      EXPECT_EQ(write ? Add("b") : Find(), write ? "TRUE,2;OK" : "1:a") << what;
      for (const auto* names : {&c.left, &c.empty})
        for (const std::string& name : *names) EXPECT_FALSE(IsRegularFile(Path(name))) << what << ": " << name;
      EXPECT_EQ(Problems("shop"), "") << what;
      EXPECT_EQ(Dump(), write ? "1:a 2:b" : "1:a") << what;
    }
}

TEST_F(KeptFiles, ALockFileReplacedUnderItsNameIsNotTheOneLocked) {
  // The lock file this process keeps open, a writer's or a reader's, stops being the one under
  // its name; another holder locks the one made anew there, with a live writer's stamp, which a
  // reader waits for too. Moved aside, the old file is still linked somewhere.
  struct Case {
    const char* what;
    bool (*away)(const std::string& path);
  } cases[] = {
      {"removed", [](const std::string& path) { return RemoveFile(path); }},
      {"renamed aside", [](const std::string& path) { return RenameReplace(path, path + ".old"); }},
  };
  static ByteRangeLock* holder;
  static int waits;
  for (const auto& c : cases)
    for (bool write : {true, false}) {
      const std::string what = std::string(c.what) + (write ? ", a write" : ", a read");
      ASSERT_NO_FATAL_FAILURE(OneRecordKept(what));
      ASSERT_TRUE(c.away(Path("shop.lck"))) << what;
      ByteRangeLock other;
      ASSERT_TRUE(other.Open(Path("shop.lck")));
      ASSERT_TRUE(other.TryLock());
      std::string stamp(4, '\0');
      StoreInt32(stamp.data(), static_cast<std::int32_t>(RealServerClock() + 30));
      ASSERT_TRUE(other.WriteHead(stamp.data(), 4));
      holder = &other;
      waits = 0;
      SetDbLockSleep(Db().locktable, [] {
        // The write or read waits for the holder, who lets go after a few seconds.
        if (++waits == 3) holder->Unlock();
      });
      EXPECT_EQ(write ? Add("b") : Find(), write ? "TRUE,2;OK" : "1:a") << what;
      SetDbLockSleep(Db().locktable, nullptr);
      EXPECT_EQ(waits, 3) << what;
      EXPECT_EQ(Dump(), write ? "1:a 2:b" : "1:a") << what;
    }
}

TEST_F(KeptFiles, ALockFileReplacedByNoFileFailsAtOnce) {
  // The lock file this process keeps open is replaced by something no lock can be taken on: the
  // next read or write fails at once with the lock's message, however long a wait would be.
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a link to itself", [](const std::string& path) { std::filesystem::create_symlink(path, path); }},
  };
  static int waits;
  for (const auto& c : cases)
    for (bool write : {true, false}) {
      const std::string what = std::string(c.what) + (write ? ", a write" : ", a read");
      ASSERT_NO_FATAL_FAILURE(OneRecordKept(what));
      ASSERT_TRUE(RemoveFile(Path("shop.lck"))) << what;
      c.make(Path("shop.lck"));
      waits = 0;
      SetDbLockSleep(Db().locktable, [] { ++waits; });
      const std::string answer = write ? Add("b") : Find();
      SetDbLockSleep(Db().locktable, nullptr);
      EXPECT_NE(answer.find("Can't open DB lockfile"), std::string::npos) << what << ": " << answer;
      EXPECT_EQ(waits, 0) << what;
      std::filesystem::remove(Path("shop.lck"));
    }
}

TEST_F(KeptFiles, AReaderBesideEightWritersSeesNoStaleRecordAfterAPurgeOrAMove) {
  // Seven writers add and remove records of their own and build the index all along. The eighth,
  // run from here, ends each generation g by a purge or by a move away and a copy back under the
  // name (both put new files in place) and then deletes the record D<g>. A reader, which keeps
  // its files between built-ins, that has learnt of generation g never finds D<g> again, and
  // finds the three KEEP records as they are, whenever its read succeeds at all.
  constexpr int kGenerations = 6;
  tree.Write("shop.conf", "WHO,STR,Y,12\nN,INT,Y,8\n");
  std::string setup = "r = DBCREATE('shop') who = 'KEEP' ";
  for (int k = 1; k <= 3; ++k) setup += "n = " + std::to_string(k) + " r = DBADD('shop') ";
  for (int g = 1; g <= kGenerations; ++g) setup += "who = 'D" + std::to_string(g) + "' r = DBADD('shop') ";
  ASSERT_EQ(Other(setup + "r = DBINDEX('shop', 100) DISPLAY r[1,1] + r[2,1] /DISPLAY"), "TRUE9");
  auto record_of = [](int g) { return std::to_string(3 + g); };

  // Every process started here is waited for, whatever the test's end; the stop file ends them.
  struct Processes {
    std::string stop;
    std::vector<pid_t> pids;
    ~Processes() {
      WriteBytes(stop, "stop");
      for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    }
  } processes{Path("stop.txt"), {}};
  for (int k = 1; k <= 7; ++k) {
    const std::string who = "'W" + std::to_string(k) + "'";
    tree.Write("writer" + std::to_string(k) + ".html",
               "i = 0 WHILE ISFILE('stop.txt') = 'FALSE' DO i = i + 1 who = " + who +
                   " n = i r = DBADD('shop') "
                   "IF MOD(i, 3) = 0 THEN r = DBREMOVE('shop', \"WHO = " +
                   who +
                   " AND N = \" + (i - 1)) /IF "
                   "IF MOD(i, 7) = 0 THEN r = DBINDEX('shop', 1000) /IF /WHILE");
    processes.pids.push_back(StartEngine(tree.root(), "writer" + std::to_string(k) + ".html"));
  }
  // However slowly a loaded machine runs the other processes, up to 300 s for `done`.
  auto await = [](const std::function<bool()>& done) {
    for (int waited = 0; waited < 300 * 100; ++waited) {
      if (done()) return true;
      ::usleep(10000);
    }
    return false;
  };
  // The generations begin once every writer has made its first add.
  for (int k = 1; k <= 7; ++k) {
    const std::string first = "WHO = 'W" + std::to_string(k) + "' AND N = 1";
    ASSERT_TRUE(await([&] {
      const std::string hits = Find(first);
      return !hits.empty() && std::isdigit(static_cast<unsigned char>(hits[0]));
    })) << "writer "
        << k << " never added a record";
  }

  // Two readers, one that finds records and one that loads them by number (which opens the data
  // file for writing too), each tell of every generation they have checked by a read that
  // succeeded; what they find wrong goes into a file of their own.
  const std::string generation = Path("generation");
  auto publish = [](const std::string& path, int g) {
    WriteBytes(path + ".new", std::to_string(g));
    std::rename((path + ".new").c_str(), path.c_str());
  };
  // One check of generation g: false when no read succeeded; what it found wrong added to `wrong`.
  using Check = std::function<bool(int g, std::mt19937& rng, std::string& wrong)>;
  const Check finder = [&](int g, std::mt19937& rng, std::string& wrong) {
    // A read that succeeds answers its hits, which begin with a number, or none.
    auto find = [&](const std::string& query, std::string* hits) {
      *hits = Find(query);
      return hits->empty() || std::isdigit(static_cast<unsigned char>((*hits)[0]));
    };
    std::string hits;
    const std::string d = "D" + std::to_string(g);
    const bool read = find("WHO = '" + d + "'", &hits);
    if (read && !hits.empty()) wrong += d + " found after its delete: " + hits + "\n";
    const std::string earlier = "D" + std::to_string(1 + static_cast<int>(rng() % static_cast<unsigned>(g)));
    if (find("WHO = '" + earlier + "'", &hits) && !hits.empty())
      wrong += earlier + " found in generation " + std::to_string(g) + ": " + hits + "\n";
    if (find("WHO = 'KEEP'", &hits) && hits != "1:KEEP 2:KEEP 3:KEEP") wrong += "KEEP records found as " + hits + "\n";
    return read;
  };
  const Check loader = [&](int g, std::mt19937&, std::string& wrong) {
    const std::string d = "D" + std::to_string(g), loaded = GetRec(record_of(g), "CURR");
    if (loaded == d) wrong += d + " loaded by its number after its delete\n";
    const std::string keep = GetRec("2", "CURR");
    if (keep != "KEEP" && keep.find("error") == std::string::npos) wrong += "record 2 loaded as " + keep + "\n";
    return loaded == "Record not found";
  };
  struct Reader {
    const char* name;
    const Check& check;
    std::string checked, problems;
    pid_t pid = -1;
  } readers[] = {{"finder", finder, Path("checked-finder"), Path("problems-finder")},
                 {"loader", loader, Path("checked-loader"), Path("problems-loader")}};
  for (Reader& r : readers) {
    r.pid = ::fork();
    if (r.pid == 0) {
      // The parent's open lock files would share their locks with this process.
      CurrentRun().db.locktable.kept.clear();
      SetDbLockSleep(Db().locktable, [] { ::usleep(20000); });
      std::mt19937 rng(56);
      std::string wrong;
      while (!IsRegularFile(Path("stop.txt"))) {
        const int g = std::atoi(ReadBytes(generation).c_str());
        if (g < 1) {
          ::usleep(1000);
          continue;
        }
        std::string found;
        const bool read = r.check(g, rng, found);
        // Each finding once, however often it is made again.
        if (!found.empty() && wrong.find(found) == std::string::npos) WriteBytes(r.problems, wrong += found);
        if (read) publish(r.checked, g);
      }
      ::_exit(0);
    }
    processes.pids.push_back(r.pid);
  }

  for (int g = 1; g <= kGenerations; ++g) {
    const std::string replace = g % 2 ? "r = DBPURGE('shop') a = r[1,1] "
                                      : "r = DBMOVE('shop', 'side') a = r[1,1] r = DBCOPY('side', 'shop') a = a + "
                                        "r[1,1] r = DBKILL('side') a = a + r[1,1] ";
    ASSERT_EQ(Other(replace + "r = DBDELETE('shop', '" + record_of(g) + "') DISPLAY a + r[1,1] /DISPLAY"),
              g % 2 ? "TRUETRUE" : "TRUETRUETRUETRUE")
        << "generation " << g;
    publish(generation, g);
    // The readers check every generation.
    for (const Reader& r : readers)
      ASSERT_TRUE(await([&] { return std::atoi(ReadBytes(r.checked).c_str()) >= g; }))
          << "the " << r.name << " never read generation " << g;
  }
  WriteBytes(Path("stop.txt"), "stop");
  for (const Reader& r : readers) {
    int status = 0;
    ASSERT_EQ(::waitpid(r.pid, &status, 0), r.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << r.name;
    EXPECT_EQ(ReadBytes(r.problems), "") << r.name;
  }
  processes.pids.resize(7);
  for (pid_t pid : processes.pids) ::waitpid(pid, nullptr, 0);
  processes.pids.clear();
  EXPECT_EQ(Problems("shop"), "");
  // The writers wrote all along.
  const std::string written =
      Other("x = DBFIND('shop', \"WHO = 'W1'\", 1, 10, 'WHO') DISPLAY DBRESULTS[1,1] + ' ' + DBRESULTS[5,1] /DISPLAY");
  ASSERT_EQ(written.substr(0, 5), "TRUE ");
  EXPECT_GT(std::stoi(written.substr(5)), 0);
}

}  // namespace
