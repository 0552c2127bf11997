/*
 * Drives the built-ins that write, list and unpack pack files, comparing the bytes left on disk
 * and the text of the answers. Each test has its own pair of private and public trees and works
 * through the settings in CurrentRun. Argument values gather in one list that is freed after each
 * test. Packs come either from SysPack or from Header plus raw entries, so the readers can also be
 * given malformed input.
 */
#include "files/packs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/data.h"
#include "files/pack_format.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/library/table_fixture.h"
#include "tests/support/current_file_context.h"
#include "tests/support/installed_trees.h"

namespace {

// Arguments of the calls, released at the end of each test as the page run releases them.
std::vector<Data*> arguments;

// Hands ownership to the list: TearDown frees every entry once, so a test must neither free a
// value passed through here nor register it twice.
Data* Argument(Data* d) {
  arguments.push_back(d);
  return d;
}

// Builds one column with a row per cell; an empty vector asks for no rows. Both calls take the
// column before the row.
Data* Column(const std::vector<std::string>& cells) {
  Data* d = DataSetRowsAndCols(DataCreateText(), 1, static_cast<int>(cells.size()));
  for (std::size_t i = 0; i < cells.size(); ++i) DataPutIndex(d, 0, static_cast<int>(i), cells[i]);
  return Argument(d);
}

Data* Text(const std::string& s) { return Argument(DataCreateString(s)); }
Data* Table(int cols, int rows) { return Argument(DataSetRowsAndCols(DataCreateText(), cols, rows)); }

std::string Header(const std::string& dir = "", const std::string& icon = "", const std::string& iconname = "",
                   const std::string& href = "") {
  // Byte 0x03 closes the version and each field. The literal has to end right after it, since a D
  // following \x03 in the same literal would be read as a further hex digit.
  return std::string("\x01\xFF\x01\xFF", 4) + "KARVISPACKFILE:1.4\x03" + "DEFAULTDIRNAME:" + dir + "\x03" +
         "ICONFILE:" + icon + "\x03" + "ICONNAME:" + iconname + "\x03" + "HREFNAME:" + href + "\x03";
}

// Every path below the installation, to show what a run wrote.
std::set<std::string> Everything(const TempTree& tree) {
  std::set<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
    paths.insert(e.path().string().substr(tree.root().size()));
  return paths;
}

class Packs : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrees(tree);
    // Only html is listed, so by extension a new .pak or .txt file belongs to the public tree,
    // where the tests look for it.
    CurrentRun().settings.config.extensionslist = {"html"};
  }
  void TearDown() override {
    for (Data* d : arguments) DataFree(d);
    // Clearing matters as much as freeing, since the list outlives the fixture and the next
    // TearDown would free the same values again.
    arguments.clear();
  }

  // Runs SYSPACK with a two-argument spectable default.
  std::string Pack(const std::vector<std::string>& files, Data* spec = nullptr) {
    return Show(SysPack(CurrentFileContext(), Text("/p.pak"), Column(files), spec ? spec : Text("")));
  }
  std::string Unpack(const std::string& dir, Data* list = nullptr) {
    Data* r = list ? SysUnPackFiles(CurrentFileContext(), Text("/p.pak"), Text(dir), list)
                   : SysUnPack(CurrentFileContext(), Text("/p.pak"), Text(dir));
    return Show(r);
  }

  TempTree tree;
};

}  // namespace

TEST_F(Packs, PackWritesHeaderThenEntriesInOrder) {
  tree.Write("private/app/a.html", "<p>a</p>");
  tree.Write("public/app/logo.gif", "GIF89a");
  tree.Write("private/app/both.txt", "mine");
  tree.Write("public/app/both.txt", "theirs");
  tree.Write("public/app/sub/s.txt", "s");
  Data* spec = Column({"myapp", "/app/logo.gif", "My App", "/app/a.html"});
  EXPECT_EQ(Pack({"/app"}, spec), "TRUE;OK");
  // The two trees are merged in name order and the private copy wins, so both.txt is stored as
  // PRIVATE with the 4 bytes of mine. A directory has size 0 and no data; a file's bytes follow
  // its size with no separator after them.
  EXPECT_EQ(tree.Read("public/p.pak"), Header("myapp", "/app/logo.gif", "My App", "/app/a.html") + "/app;DIR;0;" +
                                           "/app/a.html;PRIVATE;8;<p>a</p>" + "/app/both.txt;PRIVATE;4;mine" +
                                           "/app/logo.gif;PUBLIC;6;GIF89a" + "/app/sub;DIR;0;" +
                                           "/app/sub/s.txt;PUBLIC;1;s");
  EXPECT_EQ(Show(SysPackStat(CurrentFileContext(), Text("p.pak"))), "myapp;/app/logo.gif;My App;/app/a.html;1.4");
  EXPECT_EQ(Show(SysPackList(CurrentFileContext(), Text("p.pak"))),
            "/app|DIR|0;/app/a.html|PRIVATE|8;/app/both.txt|PRIVATE|4;/app/logo.gif|PUBLIC|6;/app/sub|DIR|0;"
            "/app/sub/s.txt|PUBLIC|1");
  EXPECT_EQ(Show(SysIsPackFile(CurrentFileContext(), Text("p.pak"))), "TRUE");
  EXPECT_EQ(Show(SysIsInPackFile(CurrentFileContext(), Text("p.pak"), Text("/app/sub"))), "TRUE");
  EXPECT_EQ(Show(SysIsInPackFile(CurrentFileContext(), Text("p.pak"), Text("/app/sub/"))), "FALSE");
}

TEST_F(Packs, PackFailuresLeaveNoPack) {
  tree.Write("private/a.html", "a");
  // An older pack is already in place, so each failing run also shows that the target is not
  // replaced by a partial one.
  tree.Write("public/old.pak", "old");
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> spec;
    std::string answer;
  };
  // Each row spoils one input. A field holding 0x03 is refused because that byte would end the
  // header field early.
  const std::vector<Case> cases = {
      {{"a.html"}, {"", "icon.gif"}, "FALSE;Icon file 'icon.gif' not found"},
      {{"a.html"}, {"", "", "", "b.html"}, "FALSE;HREF file 'b.html' not found"},
      {{"a.html", "missing.txt"}, {""}, "FALSE;Can't open input file missing.txt"},
      {{"../outside"}, {""}, "FALSE;Can't open input file ../outside"},
      {{"a.html"}, {std::string(256, 'd')}, "FALSE;Bad Spectable Variable: defaultdirname"},
      {{"a.html"}, {"", "", std::string("x\x03y")}, "FALSE;Bad Spectable Variable: iconname"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(SysPack(CurrentFileContext(), Text("old.pak"), Column(c.files), Column(c.spec))), c.answer);
    EXPECT_EQ(tree.Read("public/old.pak"), "old");
    EXPECT_EQ(Everything(tree).size(), 4u);  // the two roots and the two files
  }
  EXPECT_EQ(Show(SysPack(CurrentFileContext(), Text("n.pak"), Text("a.html"), Table(2, 1))),
            "FALSE;Bad Spectable Variable: > 1 column");
  EXPECT_EQ(Show(SysPack(CurrentFileContext(), Text("n.pak"), Table(2, 1), Text(""))),
            "FALSE;Bad Filetable Variable: > 1 column");
  EXPECT_FALSE(tree.Exists("public/n.pak"));
}

TEST_F(Packs, PackNeverHoldsItself) {
  tree.Write("public/d/x.txt", "x");
  EXPECT_EQ(Show(SysPack(CurrentFileContext(), Text("d/p.pak"), Column({"d"}), Text(""))), "TRUE;OK");
  EXPECT_EQ(tree.Read("public/d/p.pak"), Header() + "d;DIR;0;d/x.txt;PUBLIC;1;x");
  // The second run finds the first run's pack inside d. Equal bytes show that it was left out;
  // otherwise there would be an entry for d/p.pak.
  EXPECT_EQ(Show(SysPack(CurrentFileContext(), Text("d/p.pak"), Column({"d"}), Text(""))), "TRUE;OK");
  EXPECT_EQ(tree.Read("public/d/p.pak"), Header() + "d;DIR;0;d/x.txt;PUBLIC;1;x");
}

TEST_F(Packs, UnpackPlacesEntriesBelowTheTarget) {
  tree.Write("private/app/a.html", "A");
  tree.Write("public/app/img/l.gif", "L");
  EXPECT_EQ(Pack({"app"}), "TRUE;OK");
  // Set only after packing, since app is a relative name and would otherwise be looked up below
  // /shop.
  CurrentRun().settings.currentdirectory = "/shop";
  // Relative entries land below the current directory, created where missing.
  EXPECT_EQ(Unpack(""), "TRUE;OK");
  EXPECT_EQ(tree.Read("private/shop/app/a.html"), "A");
  EXPECT_EQ(tree.Read("public/shop/app/img/l.gif"), "L");
  // The img directory held a file in the public tree only, yet its DIR entry is made on both
  // sides.
  EXPECT_TRUE(std::filesystem::is_directory(tree.Path("private/shop/app/img")));
  // A directory argument beginning with '/' starts at the roots.
  EXPECT_EQ(Unpack("/dest"), "TRUE;OK");
  EXPECT_EQ(tree.Read("private/dest/app/a.html"), "A");
  EXPECT_EQ(tree.Read("public/dest/app/img/l.gif"), "L");
  EXPECT_EQ(Unpack("../.."), "FALSE;Can't create directory ../..");
}

TEST_F(Packs, UnpackOnlyListedEntries) {
  // Sizes alone part the entries: the size 1 takes the single byte a, and the next name starts
  // right behind it at d/b.
  tree.Write("public/p.pak", Header() + "d;DIR;0;d/a;PUBLIC;1;ad/b;PRIVATE;1;b");
  // The ERROR cell is passed over, while nope is reported. The d/b entry is still written, so
  // FALSE does not mean that nothing was unpacked.
  EXPECT_EQ(Unpack("t", Column({"d/b", "ERROR", "nope"})), "FALSE;nope Not Found");
  EXPECT_EQ(tree.Read("private/t/d/b"), "b");
  EXPECT_FALSE(tree.Exists("public/t/d/a"));
  // A list of only "ERROR" cells is no list.
  EXPECT_EQ(Unpack("u", Column({"ERROR"})), "TRUE;OK");
  EXPECT_EQ(tree.Read("public/u/d/a"), "a");
  // The output name decides the side here: d/b is stored as PRIVATE, but out.txt has an unlisted
  // extension and lands in the public tree.
  EXPECT_EQ(Show(SysUnPackFile(CurrentFileContext(), Text("p.pak"), Text("d/b"), Text("/out.txt"))), "TRUE;OK");
  EXPECT_EQ(tree.Read("public/out.txt"), "b");
  EXPECT_EQ(Show(SysUnPackFile(CurrentFileContext(), Text("p.pak"), Text("d"), Text("/out.txt"))),
            "FALSE;File not found.");
}

TEST_F(Packs, HostilePacksWriteNothing) {
  struct Case {
    std::string entries;
    std::string answer;
  };
  // Several rows begin with a good entry, so an untouched tree shows that the whole pack is
  // checked before the first write. The string with a NUL byte needs its length of 15, as it would
  // otherwise end after a. Answer (4) covers a size that is empty, negative, overflowing or beyond
  // the data.
  const std::vector<Case> cases = {
      {"ok;PUBLIC;1;x../../escape;PUBLIC;1;x", "FALSE;Bad pack file: ../../escape leads outside the trees"},
      {"ok;PUBLIC;1;xa/../../escape;PRIVATE;1;x", "FALSE;Bad pack file: a/../../escape leads outside the trees"},
      {"ok;PUBLIC;1;x/../abs;PUBLIC;1;x", "FALSE;Bad pack file: /../abs leads outside the trees"},
      {"ok;PUBLIC;1;x..\\x;PUBLIC;1;x", "FALSE;Bad pack file: ..\\x leads outside the trees"},
      {"..;DIR;0;", "FALSE;Bad pack file: .. leads outside the trees"},
      {std::string("a\0/x;PUBLIC;1;x", 15), "FALSE;Bad pack file: a leads outside the trees"},
      {"ok;PUBLIC;5;x", "FALSE;Bad pack file(4)"},
      {"ok;PUBLIC;-1;x", "FALSE;Bad pack file(4)"},
      {"ok;PUBLIC;;x", "FALSE;Bad pack file(4)"},
      {"ok;PUBLIC;99999999999999999999999;x", "FALSE;Bad pack file(4)"},
      {"ok;FILE;1;x", "FALSE;Bad pack file(3)"},
      {std::string(256, 'n') + ";PUBLIC;1;x", "FALSE;Bad pack file(1)"},
      {"ok;PUBLIC;1;xtrailing", "FALSE;Bad pack file(1)"},
      {"ok;PUBLIC", "FALSE;Bad pack file(2)"},
  };
  for (const Case& c : cases) {
    tree.Write("public/p.pak", Header() + c.entries);
    // Taken after the pack is written, so the pack is in both snapshots and any other new path
    // shows up as a difference.
    std::set<std::string> before = Everything(tree);
    EXPECT_EQ(Unpack(""), c.answer) << c.entries;
    EXPECT_EQ(Everything(tree), before) << c.entries;
  }
}

TEST_F(Packs, ReadersRefuseBadHeaders) {
  std::string good = Header("d") + "x;DIR;0;";
  for (std::size_t i = 0; i < 4; ++i) {
    std::string bad = good;
    bad[i] = '\x02';
    tree.Write("public/p.pak", bad);
    EXPECT_EQ(Show(SysPackStat(CurrentFileContext(), Text("p.pak"))), "FALSE;Bad Pack File Header");
    EXPECT_EQ(Unpack(""), "FALSE;Bad Pack File Header");
  }
  // The cut falls inside the first field: 4 leading bytes, 18 of name and version, 1 closing byte,
  // 15 of DEFAULTDIRNAME: and the d make 39, so the field's own closing 0x03 is gone.
  tree.Write("public/p.pak", good.substr(0, 39));
  EXPECT_EQ(Show(SysPackList(CurrentFileContext(), Text("p.pak"))),
            "FALSE;Error reading pack file header(DEFAULTDIRNAME:)");
  tree.Write("public/p.pak", std::string("\x01\xFF\x01\xFF", 4) + "KARVISPACKFILE:1.4\x03ICONFILE:\x03");
  EXPECT_EQ(Show(SysPackStat(CurrentFileContext(), Text("p.pak"))),
            "FALSE;Error Bad pack file header(DEFAULTDIRNAME:)");
  tree.Write("public/text.txt", "just text");
  EXPECT_EQ(Show(SysIsPackFile(CurrentFileContext(), Text("text.txt"))), "FALSE");
  EXPECT_EQ(Show(SysIsInPackFile(CurrentFileContext(), Text("text.txt"), Text("x"))), "FALSE");
  EXPECT_EQ(Show(SysIsPackFile(CurrentFileContext(), Text("none.pak"))), "FALSE");
  EXPECT_EQ(Show(SysUnPack(CurrentFileContext(), Text("none.pak"), Text(""))), "FALSE;Error Opening Packfile:none.pak");
}

TEST_F(Packs, ListingWordsItsComplaints) {
  struct Case {
    std::string entries;
    std::string answer;
  };
  // The numbers differ from those of unpacking: a size beyond the data is (3) here and (4) there.
  // DIRT shows that the kind is compared as a whole word, not by its beginning.
  const std::vector<Case> cases = {
      {"", ""},
      {"a;DIR;0;b;PUBLIC;2;xy", "a|DIR|0;b|PUBLIC|2"},
      {"abc", "FALSE;Pack file ended in header(1)"},
      {"a;DIRT;0;", "FALSE;Bad pack file header"},
      {"a;PUBLIC;9;", "FALSE;Bad pack file(3)"},
      {"a;" + std::string(256, 'k') + ";", "FALSE;Bad pack file(2)"},
  };
  for (const Case& c : cases) {
    tree.Write("public/p.pak", Header() + c.entries);
    EXPECT_EQ(Show(SysPackList(CurrentFileContext(), Text("p.pak"))), c.answer) << c.entries;
  }
}

TEST_F(Packs, SandboxAnswersALoneFalse) {
  tree.Write("public/p.pak", Header());
  Data* none = Column({});
  // Both path lists are empty, so nothing is permitted. The refusal is one cell without a reason,
  // even for p.pak, which does exist.
  SandboxStart(CurrentRun().files, none, none);
  EXPECT_EQ(Pack({"x"}), "FALSE");
  EXPECT_EQ(Unpack(""), "FALSE");
  EXPECT_EQ(Show(SysUnPackFile(CurrentFileContext(), Text("p.pak"), Text("a"), Text("b"))), "FALSE");
  EXPECT_EQ(Show(SysPackStat(CurrentFileContext(), Text("p.pak"))), "FALSE");
  EXPECT_EQ(Show(SysPackList(CurrentFileContext(), Text("p.pak"))), "FALSE");
  EXPECT_EQ(Show(SysIsPackFile(CurrentFileContext(), Text("p.pak"))), "FALSE");
}
