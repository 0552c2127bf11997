// Whole-database operations run by the real engine and stopped at each of their writes,
// renames, links and removals (strace kills the process there, or makes the call fail): the
// next built-in, a reader or a writer, finds every record of the old state or of the new one,
// counted indexed, added and deleted as there, the checker accepts what it leaves, and a
// refused operation leaves none of its files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/database/db_fixture.h"
#include "tests/support/engine_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = "WHO,STR,Y,12\nQTY,INT,Y,6\nMEMO,STR,N,30\nKEYS,GRP,MEMO\n";
// Every call that changes a file: strace stops the run at each one of them in turn.
constexpr const char* kKillCalls =
    "write,pwrite64,writev,pwritev,rename,renameat,renameat2,link,linkat,unlink,unlinkat,ftruncate,truncate";
constexpr const char* kWriteCalls = "write,pwrite64,writev,pwritev";
constexpr const char* kNameCalls = "rename,renameat,renameat2,link,linkat";
constexpr const char* kRemoveCalls = "unlink,unlinkat";
constexpr const char* kProbe = "probe|7|probe words";

// A database's live records as "who|qty|memo", or none when there is no database. A reader
// first also counts them: "#indexed;added;deleted" among them.
using Records = std::optional<std::multiset<std::string>>;
using World = std::map<std::string, Records>;  // by stem

std::string Show(const World& world) {
  std::string out;
  for (const auto& [stem, records] : world) {
    out += stem + ":";
    if (!records) out += " (none)";
    for (const auto& r : records.value_or(std::multiset<std::string>())) out += " " + r;
    out += "\n";
  }
  return out;
}

struct Operation {
  std::string name;
  std::string page;                // the operation; it displays its answer's first cell
  std::vector<std::string> stems;  // the databases it may change
  std::string conf;                // written as shop.conf before it runs, when not empty
  // The world after it, from the one before.
  std::function<World(const World&)> after;
  // A write that fails makes it refuse and leave everything as it was (the others append,
  // or hand files over, and answer by their own rules).
  bool refusable = false;
  std::string removed_words = "";  // a group whose word sub-index is removed before it runs
};

class WholeDbRun : public DatabaseTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "strace is needed (apt-get install strace)";
  }

  // Records "<stem>1".. of a stem: a few words each for the group field.
  static std::vector<std::string> Rows(const std::string& stem, int from, int to) {
    std::vector<std::string> rows;
    for (int i = from; i <= to; ++i)
      rows.push_back(stem + std::to_string(i) + "|" + std::to_string(i * 7 % 50) + "|word" + std::to_string(i % 5) +
                     " common");
    return rows;
  }
  static std::string AddPage(const std::string& stem, const std::vector<std::string>& rows) {
    std::string page;
    for (const std::string& row : rows) {
      const auto a = row.find('|'), b = row.find('|', a + 1);
      page += "who = '" + row.substr(0, a) + "' qty = " + row.substr(a + 1, b - a - 1) + " memo = '" +
              row.substr(b + 1) + "' x = DBADD('" + stem + "')\n";
    }
    return page;
  }

  // shop: indexed records with deleted ones among them, and added records, one deleted; src and
  // dst: as many records each, all indexed, so that an index of one is the size of the other's.
  // One indexed record of shop and one of src are deleted by their bit alone.
  World MakeFixture() {
    for (const char* stem : {"shop", "src", "dst"}) tree.Write(std::string(stem) + ".conf", kSchema);
    const auto shop = Rows("shop", 1, 12), more = Rows("shop", 13, 15), src = Rows("src", 1, 10),
               dst = Rows("dst", 1, 10);
    std::string page =
        "x = DBCREATE('shop') x = DBCREATE('src') x = DBCREATE('dst')\n" + AddPage("shop", shop) +
        "x = DBINDEX('shop', 8) x = DBDELETE('shop', 2) x = DBDELETE('shop', 5) x = DBDELETE('shop', 10)\n" +
        AddPage("shop", more) + AddPage("src", src) + AddPage("dst", dst) +
        "x = DBINDEX('src', 100) x = DBINDEX('dst', 100) DISPLAY 'made' /DISPLAY\n";
    tree.Write("make.html", page);
    EXPECT_EQ(RunEngine(tree.root(), "make.html").out, "made");
    // A schema of dst's own, which a copy or a move onto it replaces.
    tree.Write("dst.conf", std::string(kSchema) + "\n");
    // Deleted, then the status byte taken back: shop's record 7 and src's record 4 are deleted
    // by their bit alone, as an older delete stopped before its status byte left them.
    tree.Write("cut.html", "x = DBDELETE('shop', 7) x = DBDELETE('src', 4)");
    RunEngine(tree.root(), "cut.html");
    for (const auto& [stem, position] : {std::pair<std::string, std::int64_t>{"shop", 6}, {"src", 3}}) {
      RandomAccessFile db;
      EXPECT_TRUE(db.Open(Path(stem + ".db"), RandomAccessFile::kUpdate));
      DatabaseState state;
      EXPECT_TRUE(read_db_header(state, CurrentRun().errors, Path(stem), db));
      EXPECT_TRUE(db.WriteAt(state.RecordOffset(position) + state.recordlength - 1, " ", 1));
    }
    std::multiset<std::string> live;
    for (std::size_t i = 0; i < shop.size(); ++i)
      if (i + 1 != 2 && i + 1 != 5 && i + 1 != 7 && i + 1 != 10) live.insert(shop[i]);
    live.insert(more.begin(), more.end());
    std::multiset<std::string> src_live(src.begin(), src.end());
    src_live.erase(src[3]);
    World world{{"shop", live},
                {"src", src_live},
                {"dst", std::multiset<std::string>(dst.begin(), dst.end())},
                {"fresh", std::nullopt}};
    for (const auto& [stem, records] : world)
      EXPECT_EQ(Problems(stem), records ? "" : "cannot open " + Path(stem) + ".db\n");
    return world;
  }

  // Every file of the tree, copied beside it (and gone with the copy) or back.
  struct Copy {
    explicit Copy(std::string where) : path(std::move(where)) {}
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    ~Copy() { fs::remove_all(path); }
    const std::string path;
  };
  Copy Save(const std::string& suffix) const {
    const std::string path = tree.root() + suffix;
    fs::remove_all(path);
    fs::copy(tree.root(), path, fs::copy_options::recursive);
    return Copy(path);
  }
  void Restore(const Copy& from) const {
    for (const auto& entry : fs::directory_iterator(tree.root())) fs::remove_all(entry.path());
    fs::copy(from.path, tree.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // The files of the stems that strace watches, temporaries of whole-file replaces included.
  std::vector<std::string> Watched(const std::vector<std::string>& stems) const {
    std::vector<std::string> paths;
    for (const std::string& stem : stems)
      for (const char* ext :
           {".db", ".db2", ".idx", ".id2", ".tdb", ".tdx", ".jnl", ".conf", ".cf2", "-KEYS.idx", "-KEYS.id2"})
        for (const char* temp : {"", ".tmp0"}) paths.push_back(Path(stem + ext + temp));
    return paths;
  }

  // Files an operation writes beside a database and must not leave behind.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(tree.root())) {
      const std::string name = entry.path().filename().string();
      for (const char* mark : {".db2", ".id2", ".tdb", ".tdx", ".cf2", ".tmp"})
        if (name.find(mark) != std::string::npos) found.push_back(name);
    }
    return found;
  }

  // The next built-ins after a stopped operation: a reader, then a writer (or the other way
  // round), on each stem. The world the first one saw; false with a failure noted when the
  // second one's view does not follow from it or the checker objects (to anything but the
  // `missing` word sub-index, which a run stopped before it makes one anew leaves missing).
  World Next(const std::vector<std::string>& stems, bool reader_first, const std::string& where,
             const std::string& missing = "", bool status_first = false) {
    std::string page;
    for (const std::string& stem : stems) {
      const std::string find = "x = DBFIND('" + stem + "', '', 1, 100000000, 'who qty memo', '" + stem +
                               ".dump') APPEND ROW('" + stem +
                               "', DBRESULTS[1,1], DBRESULTS[1,2]) TO FILE='found.txt' TS=',' /APPEND\n";
      const std::string count = "s = DBSTATUS('" + stem + "') APPEND ROW('" + stem +
                                "', s[1,1], s[3,1], s[4,1], s[2,2]) TO FILE='counted.txt' TS=',' /APPEND\n";
      const std::string add = "who = 'probe' qty = 7 memo = 'probe words' r = DBADD('" + stem + "') APPEND ROW('" +
                              stem + "', r[1,1], r[1,2]) TO FILE='added.txt' TS=',' /APPEND\n";
      const std::string second = "x = DBFIND('" + stem + "', '', 1, 100000000, 'who qty memo', '" + stem + ".after')\n";
      page += status_first ? count + find + add + second : reader_first ? find + count + add + second : add + find;
    }
    page += "DISPLAY 'done' /DISPLAY\n";
    tree.Write("next.html", page);
    tree.Write("found.txt", "");
    tree.Write("added.txt", "");
    tree.Write("counted.txt", "");
    EXPECT_EQ(RunEngine(tree.root(), "next.html").out, "done") << where;
    std::map<std::string, std::string> found, added, counted;
    for (const auto& line : CompleteCsvLines(tree.Read("counted.txt")))
      if (line.size() == 5 && line[1] == "TRUE") counted[line[0]] = "#" + line[2] + ";" + line[3] + ";" + line[4];
    for (const auto& line : CompleteCsvLines(tree.Read("found.txt")))
      found[line[0]] = line[1] + ";" + (line.size() > 2 ? line[2] : "");
    for (const auto& line : CompleteCsvLines(tree.Read("added.txt")))
      added[line[0]] = line[1] + ";" + (line.size() > 2 ? line[2] : "");
    auto dump = [&](const std::string& file) {
      std::multiset<std::string> records;
      for (const auto& line : CompleteCsvLines(tree.Read(file)))
        if (line.size() == 3) records.insert(line[0] + "|" + line[1] + "|" + line[2]);
      return records;
    };
    World seen;
    for (const std::string& stem : stems) {
      const bool present = found[stem].rfind("TRUE;", 0) == 0;
      const bool probed = added[stem] == "TRUE;OK";
      // What is there is readable and writable, what is not is absent for both.
      EXPECT_EQ(present, probed) << where << ": " << stem << " found " << found[stem] << ", added " << added[stem];
      if (!present) {
        EXPECT_EQ(found[stem], "FALSE;error opening input file " + stem + ".db") << where;
        seen[stem] = std::nullopt;
        continue;
      }
      std::multiset<std::string> records = dump(stem + ".dump");
      if (reader_first) {
        std::multiset<std::string> expected = records;
        expected.insert(kProbe);
        EXPECT_EQ(dump(stem + ".after"), expected) << where << ": " << stem << " after the writer";
        EXPECT_TRUE(counted.count(stem)) << where << ": " << stem << " not counted";
        records.insert(counted[stem]);
        // The schema goes with the records, as a count does.
        if (fs::exists(Path(stem + ".conf"))) records.insert("#conf " + tree.Read(stem + ".conf"));
      } else {
        const auto probe = records.find(kProbe);
        EXPECT_TRUE(probe != records.end()) << where << ": " << stem << " lost the writer's record";
        if (probe != records.end()) records.erase(probe);
      }
      seen[stem] = records;
      const std::string problems = Problems(stem);
      EXPECT_TRUE(problems.empty() || (!missing.empty() && problems == "word sub-index of " + missing + ": missing\n"))
          << where << ": " << stem << ": " << problems;
    }
    return seen;
  }

  World Part(const World& world, const std::vector<std::string>& stems) {
    World part;
    for (const std::string& stem : stems) part[stem] = world.at(stem);
    return part;
  }

  // The records alone, their counts aside.
  static World Uncounted(World world) {
    for (auto& [stem, records] : world)
      if (records) std::erase_if(*records, [](const std::string& r) { return r.starts_with("#"); });
    return world;
  }

  // The operation's page as run, and the tree as it starts.
  void Prepare(const Copy& pristine, const Operation& op) {
    Restore(pristine);
    if (!op.conf.empty()) tree.Write("shop.conf", op.conf);
    if (!op.removed_words.empty()) fs::remove(Path("shop-" + op.removed_words + ".idx"));
    tree.Write("op.html", op.page + " DISPLAY r[1,1] /DISPLAY");
  }

  // The states a stopped or refused operation may leave as a reader sees them, counts included:
  // the one before it and the one after its whole run.
  struct Outcomes {
    World before, after;
    bool Holds(const World& seen, bool counted) const {
      auto view = [&](const World& w) { return counted ? w : Uncounted(w); };
      return seen == view(before) || seen == view(after);
    }
    std::string Show(const World& seen) const {
      return "found\n" + ::Show(seen) + "before\n" + ::Show(before) + "after\n" + ::Show(after);
    }
  };
  // Runs the operation whole (it answers TRUE), and looks at the world before and after it.
  Outcomes Measure(const Copy& pristine, const Operation& op, const World& start, const char* calls) {
    Outcomes o;
    Prepare(pristine, op);
    o.before = Next(op.stems, true, "before the run", op.removed_words);
    EXPECT_EQ(Uncounted(o.before), Part(start, op.stems)) << "before the run";
    Prepare(pristine, op);
    const TracedRun whole = RunEngineTraced(tree.root(), "op.html", calls, "", Watched(op.stems));
    EXPECT_EQ(whole.out, "TRUE");
    whole_log = whole.log;
    EXPECT_EQ(Temporaries(), std::vector<std::string>()) << "after the whole run";
    o.after = Next(op.stems, true, "after the whole run");
    EXPECT_EQ(Uncounted(o.after), Part(op.after(start), op.stems)) << "after the whole run";
    return o;
  }
  std::string whole_log;  // of the last whole run
};

std::vector<Operation> Operations() {
  auto same = [](const World& w) { return w; };
  auto with = [](World w, const std::string& stem, Records r) {
    w[stem] = std::move(r);
    return w;
  };
  return {
      {"DBPURGE", "r = DBPURGE('shop')", {"shop"}, "", same, true},
      {"DBINDEX", "r = DBINDEX('shop', 1000)", {"shop"}, "", same, true},
      // It starts over: the index goes first, then every record is indexed anew.
      {"DBINDEX without its word index", "r = DBINDEX('shop', 1000)", {"shop"}, "", same, false, "KEYS"},
      {"DBCREATE over a database",
       "r = DBCREATE('shop')",
       {"shop"},
       "WHO,STR,Y,12\nQTY,INT,Y,6\nMEMO,STR,N,30\nKEYS,GRP,WHO MEMO\n",
       [=](const World& w) { return with(w, "shop", std::multiset<std::string>()); }},
      {"DBKILL", "r = DBKILL('shop')", {"shop"}, "", [=](const World& w) { return with(w, "shop", std::nullopt); }},
      // It sorts only a database without deleted records: dst.
      {"DBSORT onto a database",
       "r = DBSORT('dst', 'src', '', 'qty', 'Y')",
       {"dst", "src"},
       "",
       [=](const World& w) { return with(w, "src", w.at("dst")); },
       true},
      {"DBSORT onto a new name",
       "r = DBSORT('dst', 'fresh', 'qty > 10', 'who', 'N')",
       {"dst", "fresh"},
       "",
       [=](const World& w) {
         std::multiset<std::string> hits;
         for (const auto& r : *w.at("dst"))
           if (std::stoi(r.substr(r.find('|') + 1)) > 10) hits.insert(r);
         return with(w, "fresh", hits);
       },
       true},
      {"DBCOPY",
       "r = DBCOPY('src', 'dst')",
       {"src", "dst"},
       "",
       [=](const World& w) { return with(w, "dst", w.at("src")); }},
      {"DBMOVE",
       "r = DBMOVE('src', 'dst')",
       {"src", "dst"},
       "",
       [=](const World& w) { return with(with(w, "dst", w.at("src")), "src", std::nullopt); }},
      {"DBTRANSFER",
       "r = DBTRANSFER('src', 'dst', 'WHO,QTY,MEMO', 'N')",
       {"src", "dst"},
       "",
       [=](const World& w) {
         std::multiset<std::string> both = *w.at("dst");
         both.insert(w.at("src")->begin(), w.at("src")->end());
         return with(w, "dst", both);
       }},
  };
}

std::vector<int> Indices(bool refusable_only) {
  std::vector<int> indices;
  const std::vector<Operation> all = Operations();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!refusable_only || all[i].refusable) indices.push_back(static_cast<int>(i));
  return indices;
}

// The operations that hand a database over by an exchange of files, and DBKILL.
std::vector<int> Exchanges() {
  std::vector<int> indices;
  const std::vector<Operation> all = Operations();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].name != "DBTRANSFER") indices.push_back(static_cast<int>(i));
  return indices;
}

// The operations whose removals of the old files are steps of their own.
bool RemovesFiles(const Operation& op) { return op.name == "DBKILL" || op.name == "DBMOVE" || op.name == "DBPURGE"; }

std::string TestName(const ::testing::TestParamInfo<int>& info) {
  std::string name = Operations()[static_cast<std::size_t>(info.param)].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class WholeDbKill : public WholeDbRun {};
class WholeDbFailedWrite : public WholeDbRun {};
class WholeDbRefusedCall : public WholeDbRun {};

TEST_P(WholeDbKill, EveryKillPointLeavesTheOldOrTheNewDatabaseForReadersAndWriters) {
  const World start = MakeFixture();
  const Copy pristine = Save(".pristine");
  const Operation op = Operations()[static_cast<std::size_t>(GetParam())];
  // The whole run tells which calls there are to stop at.
  const Outcomes outcomes = Measure(pristine, op, start, kKillCalls);
  if (HasFatalFailure()) return;
  int points = 0;
  for (const auto& [call, count] : CountCalls(whole_log))
    for (int n = 1; n <= count; ++n) {
      const std::string where = "killed at " + call + " " + std::to_string(n) + " of " + std::to_string(count);
      Prepare(pristine, op);
      ASSERT_TRUE(RunEngineTraced(tree.root(), "op.html", kKillCalls, call + ":signal=KILL:when=" + std::to_string(n),
                                  Watched(op.stems))
                      .killed)
          << where << " never came";
      ++points;
      const Copy killed = Save(".killed");
      // A reader, the count or a writer first; what the killed run wrote beside the databases
      // is gone after it.
      for (const char* first : {"reader", "status", "writer"}) {
        Restore(killed);
        const std::string who = where + ", " + first + " first";
        const bool reader_first = std::string(first) != "writer";
        const World seen = Next(op.stems, reader_first, who, op.removed_words, std::string(first) == "status");
        EXPECT_TRUE(outcomes.Holds(seen, reader_first)) << who << ", " << outcomes.Show(seen);
        EXPECT_EQ(Temporaries(), std::vector<std::string>()) << who;
      }
      if (HasFatalFailure()) return;
    }
  EXPECT_GT(points, 1);
}

// Each exchange with one refused call: a rename or link refused (EACCES), for those that remove
// the old files a removal refused, or for those that replace a database whole from copies, a
// write that fails (EIO). FALSE leaves the old state and no file of the operation's; TRUE the
// new state, and no index file that no header describes.
TEST_P(WholeDbRefusedCall, FalseLeavesTheOldDatabasesAndTrueTheNew) {
  const World start = MakeFixture();
  const Copy pristine = Save(".pristine");
  std::set<std::string> names;  // the files of the tree before
  for (const auto& entry : fs::directory_iterator(tree.root())) names.insert(entry.path().filename().string());
  const Operation op = Operations()[static_cast<std::size_t>(GetParam())];
  for (const auto& [calls, error] :
       {std::pair<const char*, const char*>{kNameCalls, "EACCES"}, {kWriteCalls, "EIO"}, {kRemoveCalls, "EPERM"}}) {
    if (std::string(error) == "EIO" && op.refusable) continue;  // the failing-write test has them
    if (std::string(calls) == kRemoveCalls && !RemovesFiles(op)) continue;
    const Outcomes outcomes = Measure(pristine, op, start, calls);
    if (HasFatalFailure()) return;
    for (const auto& [call, count] : CountCalls(whole_log))
      for (int n = 1; n <= count; ++n) {
        const std::string where =
            std::string("refusing ") + call + " " + std::to_string(n) + " of " + std::to_string(count);
        Prepare(pristine, op);
        const TracedRun refused = RunEngineTraced(
            tree.root(), "op.html", calls, call + ":error=" + error + ":when=" + std::to_string(n), Watched(op.stems));
        ASSERT_TRUE(refused.injected && !refused.killed) << where;
        // A refusal after the new data file is in place leaves the rest to the next lock.
        if (refused.out == "FALSE") {
          EXPECT_EQ(Temporaries(), std::vector<std::string>()) << where << ", answer FALSE";
        }
        const World seen = Next(op.stems, true, where + ", answer " + refused.out, op.removed_words);
        EXPECT_EQ(Temporaries(), std::vector<std::string>())
            << where << ", answer " << refused.out << ", after the next built-ins";
        if (refused.out == "FALSE") {
          EXPECT_EQ(seen, outcomes.before) << where << ", " << outcomes.Show(seen);
          for (const auto& entry : fs::directory_iterator(tree.root())) {
            const std::string name = entry.path().filename().string();
            const bool own = name.ends_with(".lck") || name.ends_with(".dump") || name.ends_with(".after") ||
                             name.ends_with(".txt") || name.ends_with(".html");
            EXPECT_TRUE(own || names.count(name)) << where << ": " << name << " left behind";
          }
        } else {
          ASSERT_EQ(refused.out, "TRUE") << where;
          EXPECT_EQ(seen, outcomes.after) << where << ", " << outcomes.Show(seen);
          for (const auto& entry : fs::directory_iterator(tree.root()))
            EXPECT_FALSE(entry.path().extension() == ".idx" && fs::file_size(entry.path()) == 0)
                << where << ": " << entry.path().filename() << " empty";
        }
        if (HasFatalFailure()) return;
      }
  }
}

TEST_P(WholeDbFailedWrite, AFailedWriteLeavesTheDatabaseAsItWasAndNoTemporaries) {
  const World start = MakeFixture();
  const Copy pristine = Save(".pristine");
  std::map<std::string, std::string> files;  // every file of the tree as it was
  for (const auto& entry : fs::directory_iterator(tree.root()))
    files[entry.path().filename().string()] = tree.Read(entry.path().filename().string());
  const Operation op = Operations()[static_cast<std::size_t>(GetParam())];
  const World before = Part(start, op.stems);
  auto run = [&](const std::string& inject) {
    Restore(pristine);
    tree.Write("op.html", op.page + " DISPLAY r[1,1] /DISPLAY");
    return RunEngineTraced(tree.root(), "op.html", kWriteCalls, inject, Watched(op.stems));
  };
  const TracedRun whole = run("");
  ASSERT_EQ(whole.out, "TRUE");
  int refusals = 0;
  for (const auto& [call, count] : CountCalls(whole.log))
    for (int n = 1; n <= count; ++n) {
      const std::string where = "failing " + call + " " + std::to_string(n) + " of " + std::to_string(count);
      const TracedRun failed = run(call + ":error=ENOSPC:when=" + std::to_string(n));
      ASSERT_TRUE(failed.injected && !failed.killed) << where;
      EXPECT_EQ(Temporaries(), std::vector<std::string>()) << where << ", answer " << failed.out;
      if (failed.out == "TRUE") continue;  // a write whose failure the operation does not need
      ASSERT_EQ(failed.out, "FALSE") << where;
      ++refusals;
      // Refused: every file of the databases as it was (the lock file aside).
      for (const auto& [name, bytes] : files) {
        if (name.find(".lck") != std::string::npos || name == "op.html") continue;
        EXPECT_EQ(tree.Read(name), bytes) << where << ": " << name << " changed";
      }
      EXPECT_EQ(Uncounted(Next(op.stems, true, where)), before);
      if (HasFatalFailure()) return;
    }
  EXPECT_GT(refusals, 0);
}

// A delete killed part way leaves its journal; the next built-in's put-back meets a fault (a
// write of the old bytes, or the removal of the journal). Until a recovery succeeds, every
// built-in on the database is refused; then the old state is back, and a record added after it
// stays.
TEST_F(WholeDbRun, AFailedRecoveryRefusesEveryBuiltInUntilOneSucceeds) {
  const World start = MakeFixture();
  const Copy pristine = Save(".pristine");
  tree.Write("op.html", "r = DBDELETE('shop', 3) DISPLAY r[1,1] /DISPLAY");
  const TracedRun whole = RunEngineTraced(tree.root(), "op.html", kWriteCalls, "", Watched({"shop"}));
  ASSERT_EQ(whole.out, "TRUE");
  const int writes = CountCalls(whole.log)["pwrite64"];
  ASSERT_GT(writes, 2);
  const struct {
    const char* calls;
    const char* fault;
    std::vector<std::string> paths;
  } faults[] = {{"pwrite64", "pwrite64:error=EIO:when=1", Watched({"shop"})},
                {"pwrite64", "pwrite64:error=ENOSPC:when=2", Watched({"shop"})},
                {"unlink,unlinkat", "unlink:error=EIO:when=1", {Path("shop.jnl")}}};
  const struct {
    const char* name;
    std::string page;
  } firsts[] = {
      {"DBADD", "who = 'late' qty = 1 memo = 'late' r = DBADD('shop') DISPLAY r[1,1] + ':' + r[1,2] /DISPLAY"},
      {"DBFIND",
       "r = DBFIND('shop', '', 1, 100, 'who', 'x.dump') DISPLAY DBRESULTS[1,1] + ':' + DBRESULTS[1,2] /DISPLAY"},
      {"DBSTATUS", "r = DBSTATUS('shop') DISPLAY r[1,1] + ':' + r[1,2] /DISPLAY"},
      {"DBINDEX", "r = DBINDEX('shop', 100) DISPLAY r[1,1] + ':' + r[1,2] /DISPLAY"},
  };
  for (const auto& fault : faults)
    for (const auto& first : firsts) {
      const std::string where = std::string(first.name) + " first, " + fault.fault;
      Restore(pristine);
      tree.Write("op.html", "r = DBDELETE('shop', 3) DISPLAY r[1,1] /DISPLAY");
      ASSERT_TRUE(RunEngineTraced(tree.root(), "op.html", kWriteCalls,
                                  "pwrite64:signal=KILL:when=" + std::to_string(writes), Watched({"shop"}))
                      .killed)
          << where;
      ASSERT_TRUE(fs::exists(Path("shop.jnl"))) << where;
      tree.Write("first.html", first.page);
      const TracedRun refused = RunEngineTraced(tree.root(), "first.html", fault.calls, fault.fault, fault.paths);
      ASSERT_TRUE(refused.injected) << where;
      EXPECT_EQ(refused.out, "FALSE:Database needs recovery") << where;
      // The next one recovers: the old state, and what is written from then on stays.
      const World seen = Next({"shop"}, true, where);
      EXPECT_EQ(Uncounted(seen), Part(start, {"shop"})) << where;
      World more = Uncounted(seen);
      more["shop"]->insert(kProbe);
      EXPECT_EQ(Uncounted(Next({"shop"}, true, where)), more) << where;
      if (HasFatalFailure()) return;
    }
}

// What a killed operation leaves for the next lock to put right: it is stopped at the first (or
// the last) call of `calls` in its whole run whose logged line holds `at`, and leaves `mark`.
struct LeftWork {
  std::string name;
  Operation op;
  std::string calls, at;
  bool last;
  std::string mark;
};

std::vector<LeftWork> LeftWorks() {
  const std::vector<Operation> all = Operations();
  auto op = [&](const std::string& name) {
    return *std::find_if(all.begin(), all.end(), [&](const Operation& o) { return o.name == name; });
  };
  const Operation remove{
      "DBREMOVE", "r = DBREMOVE('shop', 'qty > 20')", {"shop"}, "", [](const World& w) {
        World after = w;
        std::erase_if(*after["shop"], [](const std::string& r) { return std::stoi(r.substr(r.find('|') + 1)) > 20; });
        return after;
      }};
  return {
      {"journal", remove, "pwrite64", "", true, "shop.jnl"},
      {"rebuild", op("DBPURGE"), "pwrite64", "shop.db2", false, "shop.jnl"},
      {"rollback", op("DBPURGE"), kNameCalls, "shop.db2\", \"", true, "shop.tdb"},
      {"index_mark", op("DBINDEX"), kNameCalls, "shop-KEYS.id2\", \"", true, "shop.tdx"},
  };
}

// The built-in that meets the work left: a writer, whose acknowledged add must survive.
constexpr const char* kFirstPage =
    "who = 'late' qty = 1 memo = 'late' r = DBADD('shop') DISPLAY r[1,1] + ':' + r[1,2] /DISPLAY";
// Every call that looks at, opens, reads or changes a file.
constexpr const char* kLookCalls =
    "open,openat,stat,lstat,fstat,newfstatat,statx,read,pread64,unlink,unlinkat,rename,renameat,renameat2,link,linkat";

// The call and its count in the log where `left` stops its operation; 0 when none holds it.
std::pair<std::string, int> StopAt(const std::string& log, const LeftWork& left) {
  std::pair<std::string, int> found{"", 0};
  std::map<std::string, int> seen;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t paren = line.find('(');
    const std::size_t space = line.find(' ');
    if (paren == std::string::npos || space == std::string::npos || paren < space) continue;
    const std::size_t name = line.find_first_not_of(' ', space);
    const std::string call = line.substr(name, paren - name);
    if (call.empty() || call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
    const int n = ++seen[call];
    if (("," + left.calls + ",").find("," + call + ",") == std::string::npos || line.find(left.at) == std::string::npos)
      continue;
    if (found.second == 0 || left.last) found = {call, n};
  }
  return found;
}

class RecoveryFault : public WholeDbRun {
 protected:
  // Every file of the tree but the lock files, which hold the time.
  std::map<std::string, std::string> TreeFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(tree.root())) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".lck")) files[name] = tree.Read(name);
    }
    return files;
  }
};

// A built-in meets what a killed operation left while one of its calls on the database's files
// fails (too many files open, a failing device, a refusal; each call in turn, counted from a run
// without the failure). It answers, or refuses with "Database needs recovery" and leaves the
// work for the next lock; then the next built-ins find the old state or the new one, counts
// included, and a record it said it added is among them.
TEST_P(RecoveryFault, AFailedLookIsNoAbsence) {
  const World start = MakeFixture();
  const Copy pristine = Save(".pristine");
  const LeftWork left = LeftWorks()[static_cast<std::size_t>(GetParam())];
  const Outcomes outcomes = Measure(pristine, left.op, start, kKillCalls);
  if (HasFatalFailure()) return;
  const auto [call, n] = StopAt(whole_log, left);
  ASSERT_GT(n, 0) << left.name << ": no call holds " << left.at;
  Prepare(pristine, left.op);
  ASSERT_TRUE(RunEngineTraced(tree.root(), "op.html", kKillCalls, call + ":signal=KILL:when=" + std::to_string(n),
                              Watched(left.op.stems))
                  .killed);
  ASSERT_TRUE(fs::exists(Path(left.mark))) << left.name;
  tree.Write("first.html", kFirstPage);
  const Copy killed = Save(".killed");
  const std::map<std::string, std::string> left_files = TreeFiles();
  const TracedRun clean = RunEngineTraced(tree.root(), "first.html", kLookCalls, "", Watched({"shop"}));
  ASSERT_TRUE(clean.out.starts_with("TRUE:")) << clean.out;
  const std::map<std::string, std::string> recovered = TreeFiles();
  // A record added is counted as added.
  auto with_late = [](World w) {
    std::multiset<std::string>& records = *w["shop"];
    records.insert("late|1|late");
    for (auto it = records.begin(); it != records.end(); ++it)
      if (it->starts_with("#")) {
        const std::size_t a = it->find(';'), b = it->find(';', a + 1);
        const std::string bumped =
            it->substr(0, a + 1) + std::to_string(std::stoi(it->substr(a + 1, b - a - 1)) + 1) + it->substr(b);
        records.erase(it);
        records.insert(bumped);
        break;
      }
    return w;
  };
  const World old_state = with_late(outcomes.before);
  const World new_state = with_late(outcomes.after);
  {
    const World seen = Next({"shop"}, true, left.name + ", DBADD first without a failure");
    EXPECT_TRUE(seen == old_state || seen == new_state) << "without a failure, found\n" << Show(seen);
  }
  int refusals = 0;
  // Each call fails once, the errors taken in turn, so that every kind of failure meets every
  // kind of call over the table without tripling its run.
  const char* const errors[] = {"EMFILE", "EIO", "EACCES"};
  int turn = 0;
  for (const auto& [failing, count] : CountCalls(clean.log))
    for (int k = 1; k <= count; ++k) {
      const char* error = errors[turn++ % std::size(errors)];
      const std::string where = left.name + ", DBADD first, " + failing + " " + std::to_string(k) + " of " +
                                std::to_string(count) + " failing with " + error;
      Restore(killed);
      const TracedRun faulted =
          RunEngineTraced(tree.root(), "first.html", kLookCalls,
                          failing + ":error=" + error + ":when=" + std::to_string(k), Watched({"shop"}));
      ASSERT_TRUE(faulted.injected && !faulted.killed) << where;
      const bool refused = faulted.out == "FALSE:Database needs recovery";
      // What is still to do stays for the next lock (a part done may have taken its own mark).
      if (refused) {
        ++refusals;
        EXPECT_TRUE(fs::exists(Path("shop.jnl")) || fs::exists(Path("shop.tdb")) || fs::exists(Path("shop.tdx")))
            << where << ": the work left is gone";
      }
      // Files as the run without the failure left them, or as the kill did: what follows is
      // what follows those (looked at above).
      const std::map<std::string, std::string> now = TreeFiles();
      if ((faulted.out == clean.out && now == recovered) || (refused && now == left_files)) continue;
      const bool added = faulted.out.starts_with("TRUE:");
      const World seen = Next({"shop"}, true, where + ", answer " + faulted.out);
      const World before = added ? old_state : outcomes.before;
      const World after = added ? new_state : outcomes.after;
      EXPECT_TRUE(seen == before || seen == after) << where << ", answer " << faulted.out << ", found\n"
                                                   << Show(seen) << "before\n"
                                                   << Show(before) << "after\n"
                                                   << Show(after);
      if (HasFatalFailure()) return;
    }
  EXPECT_GT(refusals, 0) << "no failure refused the recovery";
}

// DBINDEX writes the word positions it sorts beside the database, on its disk: none goes to
// the system's temporary folder.
TEST_F(WholeDbRun, TheWordIndexTemporaryLiesBesideTheDatabase) {
  MakeFixture();
  tree.Write("op.html", "r = DBINDEX('shop', 1000) DISPLAY r[1,1] /DISPLAY");
  const ChildResult run =
      RunEngine(tree.root(), "op.html", "", {"strace", "-f", "-o", tree.Path("trace.txt"), "-e", "trace=open,openat"});
  ASSERT_EQ(run.out, "TRUE");
  int temporaries = 0;
  std::istringstream trace(tree.Read("trace.txt"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("O_TMPFILE") == std::string::npos) continue;
    ++temporaries;
    EXPECT_NE(line.find("\"" + tree.root() + "/"), std::string::npos) << line;
  }
  EXPECT_GT(temporaries, 0);
}

std::string RecoveryFaultName(const ::testing::TestParamInfo<int>& info) {
  return LeftWorks()[static_cast<std::size_t>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(EachOperation, WholeDbKill, ::testing::ValuesIn(Indices(false)), TestName);
INSTANTIATE_TEST_SUITE_P(EachRefusingOperation, WholeDbFailedWrite, ::testing::ValuesIn(Indices(true)), TestName);
INSTANTIATE_TEST_SUITE_P(EachExchange, WholeDbRefusedCall, ::testing::ValuesIn(Exchanges()), TestName);
INSTANTIATE_TEST_SUITE_P(EachLeftWork, RecoveryFault, ::testing::Range(0, static_cast<int>(LeftWorks().size())),
                         RecoveryFaultName);

}  // namespace
