/*
 * Tests the readers of the configuration lists and the checks on a member host's table. The
 * fixture builds a private tree in a temporary directory; a test writes a conf file there, calls a
 * reader and looks at the configuration the reader filled in. That configuration belongs to the
 * current run and is shared by all tests, so it is reset before each fixture test, while calls
 * within one test see what earlier calls left. The member-host tests build their tables in memory
 * instead.
 */
#include "engine/config_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "engine/link_tag.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

// Lets the tests compare contents without relying on the order a reader stores them in. The copy
// leaves the configuration's own list alone.
std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// An installation whose private tree holds the /system/conf files.
class ConfLists : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: a fresh configuration would wipe the paths set below.
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathhtml = tree.Path("private");
    CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
    CurrentRun().settings.config.UseRelativePath = "Y";
    CurrentRun().settings.currentdirectory = "/";
    RunErrors().doing_command_line = false;
    tree.MakeDir("private/system/conf");
    tree.MakeDir("public");
  }
  void Conf(const char* name, const std::string& text) { tree.Write(std::string("private/system/conf/") + name, text); }

  TempTree tree;
};

TEST_F(ConfLists, Extensions) {
  read_extslist(CurrentRun().settings, CurrentRun().files);
  EXPECT_TRUE(CurrentRun().settings.config.extensionslist.empty());
  // Spaces, tabs and both kinds of line end separate entries, and quotes are dropped.
  Conf("exts.conf", "html htm\r\n\"cgi\"\tkud\n");
  read_extslist(CurrentRun().settings, CurrentRun().files);
  EXPECT_EQ(Sorted(CurrentRun().settings.config.extensionslist),
            (std::vector<std::string>{"cgi", "htm", "html", "kud"}));
}

TEST_F(ConfLists, AListFileThatIsADirectoryIsMissing) {
  tree.MakeDir("private/system/conf/exts.conf");
  tree.MakeDir("private/system/conf/access.conf");
  read_extslist(CurrentRun().settings, CurrentRun().files);
  read_startlist(CurrentRun().settings, CurrentRun().files);
  EXPECT_TRUE(CurrentRun().settings.config.extensionslist.empty());
  EXPECT_EQ(CurrentRun().settings.config.accesshtmllist, std::vector<std::string>{"login.html"});
}

TEST_F(ConfLists, AccessList) {
  read_startlist(CurrentRun().settings, CurrentRun().files);
  EXPECT_EQ(CurrentRun().settings.config.accesshtmllist, std::vector<std::string>{"login.html"});
  // One leading slash or backslash is dropped from each entry: "/shop.html" gives "shop.html",
  // "//c.html" keeps its second slash, and a lone "/" gives nothing. "login.html" is in the list
  // whatever the file says.
  Conf("access.conf", "/shop.html \"news.html\"\n\\a.html / b.html //c.html");
  read_startlist(CurrentRun().settings, CurrentRun().files);
  EXPECT_EQ(Sorted(CurrentRun().settings.config.accesshtmllist),
            (std::vector<std::string>{"/c.html", "a.html", "b.html", "login.html", "news.html", "shop.html"}));
}

TEST_F(ConfLists, OwnFilesAreReadInsideASandbox) {
  Conf("access.conf", "shop.html");
  SandboxStart(CurrentRun().files, nullptr, nullptr);
  read_startlist(CurrentRun().settings, CurrentRun().files);
  EXPECT_EQ(Sorted(CurrentRun().settings.config.accesshtmllist), (std::vector<std::string>{"login.html", "shop.html"}));
  // The reader steps outside the sandbox for its own file and must undo that, or later file access
  // would stay outside as well.
  EXPECT_EQ(CurrentRun().files.skipsandbox, 0);
}

TEST_F(ConfLists, JumpRowsOfAMemberHostFile) {
  Data* mbr = DataCreateText();
  // Row 0 is passed over even though it says JUMP, as are "error", empty names and other kinds of
  // row. Here both slashes of "//b.html" go, unlike in the access list.
  const char* rows[][2] = {{"JUMP", "zero.html"}, {"JUMP", "/a.html"}, {"jump", "//b.html"},
                           {"JUMP", "error"},     {"JUMP", ""},        {"OTHER", "c.html"}};
  for (int r = 0; r < 6; ++r) {
    DataPutIndex(mbr, 0, r, rows[r][0]);
    DataPutIndex(mbr, 1, r, rows[r][1]);
  }
  EXPECT_EQ(Sorted(JumpStartList(mbr)), (std::vector<std::string>{"a.html", "b.html"}));
  DataFree(mbr);
}

TEST(CheckDreq, DatabaseAccessOfAMemberHost) {
  // A fallback of "d" refuses everything, whatever the row says. Otherwise a matching row replaces
  // the fallback in either direction: "w" with row "r" gives read only, "r" with row "w" gives
  // both. An unknown letter such as "x" grants nothing, and a row for another database leaves the
  // fallback in force.
  struct Case {
    const char* fallback;  // row 0, column 3
    const char* dbrow;     // access of a DB,orders row, or nullptr
    const char* dbname;
    int read;
    int write;
  } cases[] = {
      {"d", "w", "orders", 0, 0},     {"r", nullptr, "orders", 1, 0}, {"w", nullptr, "orders", 1, 1},
      {"W", nullptr, "orders", 1, 1}, {"", nullptr, "orders", 0, 0},  {"w", "r", "orders", 1, 0},
      {"w", "r", "ORDERS", 1, 0},     {"w", "x", "orders", 0, 0},     {"r", "w", "orders", 1, 1},
      {"d", "r", "orders", 0, 0},     {"w", "d", "other", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fallback) + "/" + (c.dbrow ? c.dbrow : "-") + "/" + c.dbname);
    Data* mbr = DataCreateString("http://b/karvis.cgi");
    DataPutIndex(mbr, 3, 0, c.fallback);
    // Carries the database's name under another kind, so a lookup by name alone would stop at the
    // wrong row.
    DataPutIndex(mbr, 0, 1, "JUMP");
    DataPutIndex(mbr, 1, 1, "orders");
    if (c.dbrow) {
      DataPutIndex(mbr, 0, 2, "db");
      DataPutIndex(mbr, 1, 2, "orders");
      DataPutIndex(mbr, 2, 2, c.dbrow);
    }
    auto names_it = [&c](std::string_view row_name) { return EqualsIgnoreCase(row_name, c.dbname); };
    EXPECT_EQ(check_dreq(mbr, names_it, "r"), c.read);
    EXPECT_EQ(check_dreq(mbr, names_it, "w"), c.write);
    DataFree(mbr);
  }
}

TEST_F(ConfLists, AutomaticLinkTags) {
  // Mode 1 is automatic, 2 uses the file's own tag, 0 is off. Just the first line counts, so
  // "\nauto" is off, and "None" turns it off although its letters would be allowed in a tag.
  struct Case {
    const char* text;  // nullptr: no restart.conf
    int mode;
    const char* tag;
  } cases[] = {
      {nullptr, 0, ""},
      {"AUTO", 1, ""},
      {"auto\r\n", 1, ""},
      {"my-tag_2\nnext", 2, "my-tag_2"},
      {"/a/b.c\r\n", 2, "/a/b.c"},
      {"bad tag!", 0, ""},
      {"None", 0, ""},
      {"", 0, ""},
      {"\nauto", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    std::filesystem::remove(tree.Path("private/system/conf/restart.conf"));
    if (c.text) Conf("restart.conf", c.text);
    // No case expects 5, so the reader has to set the mode itself, even without a file.
    CurrentRun().settings.config.doautoexpire = 5;
    CurrentRun().settings.config.autoexpiretag.clear();
    read_expire(CurrentRun().settings, CurrentRun().files);
    EXPECT_EQ(CurrentRun().settings.config.doautoexpire, c.mode);
    EXPECT_EQ(CurrentRun().settings.config.autoexpiretag, c.tag);
  }
}

TEST(BadTag, AllowsLettersDigitsAndFourMarks) {
  EXPECT_EQ(badtag(""), 0);
  EXPECT_EQ(badtag("aZ09./_-"), 0);
  EXPECT_EQ(badtag("a b"), 1);
  EXPECT_EQ(badtag("a!"), 1);
  // One accented letter in UTF-8: both bytes lie outside ASCII and do not count as letters.
  EXPECT_EQ(badtag("\xc3\xa9"), 1);
}

TEST_F(ConfLists, HomePage) {
  EXPECT_EQ(gethomepage(CurrentRun().settings, CurrentRun().files), "index.html");
  // The first answer is kept in this field, so it must be emptied before another home.conf can be
  // seen.
  CurrentRun().settings.config.homefilecontents.clear();
  Conf("home.conf", "start.html\r\nother.html\n");
  EXPECT_EQ(gethomepage(CurrentRun().settings, CurrentRun().files), "start.html");
  Conf("home.conf", "changed.html\n");
  EXPECT_EQ(gethomepage(CurrentRun().settings, CurrentRun().files), "start.html");  // read once per run
  CurrentRun().settings.config.homefilecontents.clear();
  // An empty first line falls back to the default; the second line is not tried.
  Conf("home.conf", "\nsecond.html\n");
  EXPECT_EQ(gethomepage(CurrentRun().settings, CurrentRun().files), "index.html");
  CurrentRun().settings.config.homefilecontents.clear();
  // A name is cut to 79 characters.
  Conf("home.conf", std::string(100, 'h'));
  EXPECT_EQ(gethomepage(CurrentRun().settings, CurrentRun().files), std::string(79, 'h'));
}

}  // namespace
