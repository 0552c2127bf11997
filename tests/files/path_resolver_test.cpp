/*
 * Checks how a script's file name becomes a physical path in the private or the public tree, and
 * when that is refused. Install fills the settings in CurrentRun, which outlive a test, so they
 * are set anew for each tree before a name is resolved. One table of cases feeds three tests,
 * which compare the side choice, the look-up of existing files and the batch look-up for several
 * suffixes. Later tests start a sandbox on the same layout and check that reads, writes, links and
 * calls to member hosts stay within its prefixes.
 */
#include "files/path_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "files/file_exists.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/fake_member_host.h"
#include "tests/support/temp_tree.h"

namespace {

// An installation with the private tree in private/ and the public tree in public/, the page
// being run in /shop, and exts.conf listing html.
void Install(const TempTree& tree) {
  // CurrentRun keeps its settings between tests, so the whole configuration is replaced first; a
  // field left from an earlier test could otherwise change which side is chosen.
  CurrentRun().settings.config = EngineConfig();
  CurrentRun().settings.config.pathhtml = tree.Path("private");
  CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
  CurrentRun().settings.config.UseRelativePath = "Y";
  CurrentRun().settings.config.MemberName = "hosta";
  CurrentRun().settings.config.extensionslist = {"html"};
  CurrentRun().settings.currentdirectory = "/shop";
  // With this off a fatal message is worded for a page, which is why the tests expect the names in
  // it escaped.
  RunErrors().doing_command_line = false;
  tree.MakeDir("private");
  tree.MakeDir("public");
}

void Lay(const TempTree& tree, const std::vector<std::string>& files, const std::vector<std::string>& dirs) {
  for (const auto& file : files) tree.Write(file, "x");
  for (const auto& dir : dirs) tree.MakeDir(dir);
}

class Resolver : public ::testing::Test {
 protected:
  void SetUp() override { Install(tree); }
  // The member hides the function of the same name, so the call needs its leading :: to reach that
  // one.
  void Lay(const std::vector<std::string>& files, const std::vector<std::string>& dirs) { ::Lay(tree, files, dirs); }

  TempTree tree;
};

// One layout with one name to resolve. The rows are positional, so a new field belongs at the end
// with a default, as cwd and userelative have; a row leaves them out when the page runs in /shop
// with relative names on.
struct SideCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> dirs;
  const char* name;
  const char* expected;  // below the scratch root
  const char* cwd = "/shop";
  const char* userelative = "Y";
};

// The rows state the order of the rule: an existing private file wins, then an existing public
// file, then the extension picks a side, private for html and public for others. That pick moves
// to the other side when only that one has the directory: new.html goes to public/shop if
// private/shop is absent. A directory bearing the name does not count as the file.
const std::vector<SideCase>& SideCases() {
  static const std::vector<SideCase> cases = {
      {"exists privately, also publicly",
       {"private/shop/cart.html", "public/shop/cart.html"},
       {},
       "cart.html",
       "private/shop/cart.html"},
      {"exists only publicly, listed extension",
       {"public/shop/logo.html"},
       {"private/shop"},
       "logo.html",
       "public/shop/logo.html"},
      {"exists only publicly", {"public/shop/logo.gif"}, {}, "logo.gif", "public/shop/logo.gif"},
      {"listed, nowhere, both directories", {}, {"private/shop", "public/shop"}, "new.html", "private/shop/new.html"},
      {"listed, nowhere, public directory only", {}, {"public/shop"}, "new.html", "public/shop/new.html"},
      {"listed, nowhere, no directory", {}, {}, "new.html", "private/shop/new.html"},
      {"unlisted, nowhere, both directories", {}, {"private/shop", "public/shop"}, "new.txt", "public/shop/new.txt"},
      {"unlisted, nowhere, private directory only", {}, {"private/shop"}, "new.txt", "private/shop/new.txt"},
      {"unlisted, nowhere, no directory", {}, {}, "new.txt", "public/shop/new.txt"},
      {"a directory in both trees is no file", {}, {"private/shop", "public/shop"}, "/shop", "public/shop"},
      {"a directory never stands for a file",
       {"public/shop/cart.html"},
       {"private/shop/cart.html"},
       "/shop/cart.html",
       "public/shop/cart.html"},
      {"extension case ignored", {}, {"private/shop", "public/shop"}, "NEW.HTML", "private/shop/NEW.HTML"},
      {"UseRelativePath N",
       {"private/cart.html", "private/shop/cart.html"},
       {},
       "cart.html",
       "private/cart.html",
       "/shop",
       "N"},
      {"UseRelativePath n", {}, {"public/shop"}, "x.txt", "public/x.txt", "/shop", "no"},
      {"empty current directory", {"private/x.html"}, {}, "x.html", "private/x.html", ""},
      {"current directory with its slash", {"private/shop/x.html"}, {}, "x.html", "private/shop/x.html", "/shop/"},
      {"parent step folded before the tests", {}, {"public/data"}, "/img/../data/x.txt", "public/data/x.txt"},
      {"parent steps of a relative name", {"private/x.html"}, {}, "a/b/../../../x.html", "private/x.html"},
      {"dot steps folded", {"private/shop/cart.html"}, {}, "/shop/./cart.html", "private/shop/cart.html"},
      {"..b is a name, not a parent step", {}, {}, "/a/..b", "public/a/..b"},
      {"backslashes are slashes", {"private/shop/cart.html"}, {}, "\\shop\\cart.html", "private/shop/cart.html"},
  };
  return cases;
}

// An installation laid out as the case has it, the case's page directory current.
void InstallCase(const TempTree& installation, const SideCase& c) {
  // Install has to come first, since it sets /shop and Y itself and would overwrite the case's own
  // values.
  Install(installation);
  ::Lay(installation, c.files, c.dirs);
  CurrentRun().settings.currentdirectory = c.cwd;
  CurrentRun().settings.config.UseRelativePath = c.userelative;
}

TEST(ResolverSides, ChoosesTheSide) {
  for (const SideCase& c : SideCases()) {
    SCOPED_TRACE(c.what);
    TempTree installation;
    InstallCase(installation, c);
    EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, c.name, kKudRead),
              installation.Path(c.expected));
  }
}

TEST(ResolverSides, AnExistingFilesNameIsTheSideChoiceWhereAFileIsThere) {
  // The choice of a file that exists, and nothing for a name no file has (a directory is none).
  for (const SideCase& c : SideCases()) {
    SCOPED_TRACE(c.what);
    TempTree installation;
    InstallCase(installation, c);
    const std::string chosen = installation.Path(c.expected);
    // The expected path may name a directory or nothing, as for new.html. The look-up then has to
    // answer an empty string, where constructfilename gives a path that could be created.
    EXPECT_EQ(ExistingFileName(CurrentRun().settings, CurrentRun().files, c.name, kKudRead),
              std::filesystem::is_regular_file(chosen) ? chosen : "");
  }
  // One tree for both sides, and names given with the root.
  TempTree one;
  Install(one);
  // With equal roots there is no side to choose, so the answer depends only on whether the file is
  // there.
  CurrentRun().settings.config.physicalpathpublic = CurrentRun().settings.config.pathhtml;
  one.Write("private/shop/a.txt", "x");
  const std::string root = one.Path("private");
  EXPECT_EQ(ExistingFileName(CurrentRun().settings, CurrentRun().files, "a.txt", kKudRead), root + "/shop/a.txt");
  EXPECT_EQ(ExistingFileName(CurrentRun().settings, CurrentRun().files, "b.txt", kKudRead), "");
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "b.txt", kKudRead), root + "/shop/b.txt");
  EXPECT_EQ(ExistingFileName(CurrentRun().settings, CurrentRun().files, root + "/shop/a.txt", kKudRead),
            root + "/shop/a.txt");
  EXPECT_EQ(ExistingFileName(CurrentRun().settings, CurrentRun().files, root + "/shop/b.txt", kKudRead), "");
}

TEST(ResolverSides, NamesOfOneStemResolvedOnceAreTheNamesResolvedOneByOne) {
  // Each case's files and a sibling of each with an extension: some suffixes name a file.
  const std::vector<std::string> suffixes = {"", ".jnl", ".tdb"};
  for (const SideCase& c : SideCases()) {
    SCOPED_TRACE(c.what);
    TempTree installation;
    // Changed as a copy: the loop below reads c.files while it adds to laid.files, and the shared
    // table has to stay as it is for the other tests.
    SideCase laid = c;
    // Puts cart.html.jnl beside cart.html, so in rows with files the first two suffixes can hit,
    // while .tdb finds nothing.
    for (const std::string& f : c.files) laid.files.push_back(f + ".jnl");
    InstallCase(installation, laid);
    const std::optional<std::vector<std::string>> once =
        ExistingFileNames(CurrentRun().settings, CurrentRun().files, c.name, suffixes, kKudRead);
    ASSERT_TRUE(once);
    ASSERT_EQ(once->size(), suffixes.size());
    for (std::size_t i = 0; i < suffixes.size(); ++i)
      EXPECT_EQ((*once)[i], ExistingFileName(CurrentRun().settings, CurrentRun().files, c.name + suffixes[i], kKudRead))
          << suffixes[i];
  }
}

TEST_F(Resolver, TakesNamesThatAlreadyBeginWithARoot) {
  std::string priv = tree.Path("private");
  std::string pub = tree.Path("public");
  // A name given with its root is folded but not put below /shop, and it stays on the side it
  // names.
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, priv + "/a/../b.txt", kKudRead),
            priv + "/b.txt");
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, pub + "/c.html", kKudRead), pub + "/c.html");
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, priv, kKudRead), priv);
  // The root without its first character is the root.
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, priv.substr(1) + "/z", kKudRead), priv + "/z");
}

TEST_F(Resolver, RootTextFollowedByMoreIsNotInsideTheTree) {
  // A sibling directory whose name begins with the root's text is an ordinary script path.
  std::string sibling = tree.Path("private2/x");
  // The name is taken as a script path, so the public root is put in front of all of it; x has no
  // listed extension, and neither tree has a directory for it.
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, sibling, kKudRead),
            tree.Path("public") + sibling);
  EXPECT_TRUE(LiesInTree("/srv/k/private/x", "/srv/k/private"));
  EXPECT_TRUE(LiesInTree("/srv/k/private", "/srv/k/private"));
  EXPECT_TRUE(LiesInTree("/srv/k/private/x", "/srv/k/"));
  EXPECT_FALSE(LiesInTree("/srv/k/private2/x", "/srv/k/private"));
  EXPECT_FALSE(LiesInTree("/srv/k/private", ""));
}

TEST_F(Resolver, NamesOutsideBothTreesEndTheRun) {
  std::string priv = tree.Path("private");
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/../x", kKudRead),
               "Filename /../x outside of Karvis file structure\n");
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, priv + "/../../etc/passwd", kKudRead),
               "Filename " + priv + "/../../etc/passwd outside of Karvis file structure\n");
  // A page shows the name escaped.
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/../<b>", kKudRead),
               "Filename /../&lt;b&gt; outside of Karvis file structure\n");
  // A host prefix left on a name cannot be resolved into a tree.
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "hostb:x", kKudRead),
               "Filename hostb:x outside of Karvis file structure\n");
}

TEST_F(Resolver, TooLongNamesAreRefusedNotCut) {
  std::string longname = "/" + std::string(300, 'a') + ".txt";
  // A cut name could denote some other file, so the answer is an empty string, which a caller has
  // to check for before using it as a path.
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, longname, kKudWrite), "");
  std::string priv, pub;
  awputdir(CurrentRun().settings, CurrentRun().files, longname, &priv, &pub, kKudWrite);
  EXPECT_EQ(priv, "");
  EXPECT_EQ(pub, "");
  // Fills the path to the limit exactly: root, slash and the b's add up to kMaxPhysicalName, which
  // is still accepted. The count is unsigned, so the scratch root has to be shorter than the
  // limit.
  std::string fits = "/" + std::string(kMaxPhysicalName - tree.Path("public").size() - 1, 'b');
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, fits, kKudWrite), tree.Path("public") + fits);
}

TEST_F(Resolver, CheckIsPrivate) {
  Lay({"private/shop/a.txt", "public/shop/b.html", "secret.txt"}, {});
  // Existing files answer by their side whatever the extension: a.txt is private. For a name found
  // nowhere the extension decides, so c.html gives 1 and c.txt gives 0.
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "a.txt", kKudRead), 1);
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "b.html", kKudRead), 0);
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "c.html", kKudRead), 1);
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "c.txt", kKudRead), 0);
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "/shop", kKudRead), 0);  // no extension
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "/x.y/z", kKudRead),
            0);  // "y/z" is no listed extension
  // A file outside the trees counts as existing on neither side.
  EXPECT_EQ(checkisprivate(CurrentRun().settings, CurrentRun().files, "/../secret.txt", kKudRead), 0);
}

TEST_F(Resolver, AwputdirNamesBothSides) {
  std::string priv = tree.Path("private");
  std::string pub = tree.Path("public");
  // Both names come out filled or both come out empty. The N row is needed because ../x from /shop
  // is still inside, as /x, while from the top it leaves the trees. A path that climbs out and
  // comes back through public is refused too.
  struct Case {
    const char* name;
    std::string privatedir;
    std::string publicdir;
    const char* userelative = "Y";
  } cases[] = {
      {"/data", priv + "/data", pub + "/data"},
      {"data", priv + "/shop/data", pub + "/shop/data"},
      {"/", priv, pub},
      {"/a/../b", priv + "/b", pub + "/b"},
      {"/..", "", ""},
      {"/a/../../x", "", ""},
      {"../x", "", "", "N"},
      {"/a/../../public/x", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentRun().settings.config.UseRelativePath = c.userelative;
    // Preset to old, so that an empty result proves the call cleared them.
    std::string privatedir = "old", publicdir = "old";
    awputdir(CurrentRun().settings, CurrentRun().files, c.name, &privatedir, &publicdir, kKudRead);
    EXPECT_EQ(privatedir, c.privatedir);
    EXPECT_EQ(publicdir, c.publicdir);
  }
}

TEST(FoldParentSteps, FoldsDotAndParentSteps) {
  // A parent step at the top of an absolute name is dropped, /../x giving /x, while a relative
  // ../x keeps its step because there is nothing to fold it into. The folded script name therefore
  // no longer shows that it climbed out, so a test for leaving the tree cannot rest on it alone.
  // For /a//../b the empty part is passed over and the step removes a, giving /b.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b/../../c", "c"},
      {"/a/..b", "/a/..b"},
      {"/../x", "/x"},
      {"/a/./b", "/a/b"},
      {"/a//../b", "/b"},
      {"/a/b/..", "/a"},
      {"../x", "../x"},
      {"E:/web/private/../x", "E:/web/x"},
      {"a\\b\\..\\c", "a/c"},
      {"/a/b/", "/a/b/"},
      {"/srv//k/x", "/srv//k/x"},
      {"", ""},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldParentSteps(c.in), c.out) << c.in;
}

TEST(AddCurrentDirectory, MakesNamesAbsolute) {
  // A colon marks a host only when no blank or 0x04 comes before it: host:x is left alone, but
  // page.html a:b gets /shop/ in front. The literal with 0x04 is split since the b after it would
  // be read as part of the escape.
  struct {
    const char* name;
    const char* cwd;
    const char* userelative;
    const char* expected;
  } cases[] = {
      {"x.html", "/shop", "Y", "/shop/x.html"},
      {"x.html", "/shop/", "Y", "/shop/x.html"},
      {"x.html", "", "Y", "/x.html"},
      {"x.html", "/shop", "N", "/x.html"},
      {"x.html", "/shop", "n", "/x.html"},
      {"/a/x.html", "/shop", "Y", "/a/x.html"},
      {"host:x", "/shop", "Y", "host:x"},
      {"page.html a:b", "/shop", "Y", "/shop/page.html a:b"},
      {"a\x04"
       "b:c",
       "/shop", "Y",
       "/shop/a\x04"
       "b:c"},
      {"", "/shop", "Y", "/shop/"},
  };
  CurrentRun().settings.config = EngineConfig();
  for (const auto& c : cases) {
    CurrentRun().settings.currentdirectory = c.cwd;
    CurrentRun().settings.config.UseRelativePath = c.userelative;
    std::string name = c.name;
    AddCurrentDirectory(CurrentRun().settings, name);
    EXPECT_EQ(name, c.expected) << c.name << " in " << c.cwd;
  }
}

TEST_F(Resolver, ExistenceTests) {
  Lay({"private/f.txt", "private/a b.txt"}, {"private/d"});
  EXPECT_EQ(myisfile(tree.Path("private/f.txt")), 1);
  EXPECT_EQ(myisfile(tree.Path("private/d")), 0);
  EXPECT_EQ(myisfile(tree.Path("private/none")), 0);
  EXPECT_EQ(myisfile(tree.Path("private/a b.txt")), 0);  // refused by the file-name filter
  // Asks for the directory that would hold the name, not for the name itself: private/d for
  // private/d/new.txt.
  EXPECT_EQ(DirectoryPresent(tree.Path("private/d/new.txt")), 1);
  EXPECT_EQ(DirectoryPresent(tree.Path("private/f.txt/new.txt")), 0);
  EXPECT_EQ(DirectoryPresent(tree.Path("private/none/new.txt")), 0);
  EXPECT_EQ(DirectoryPresent("/x"), 0);
  EXPECT_EQ(DirectoryPresent("x"), 0);
}

TEST_F(Resolver, NetworkPaths) {
  // A name with a foreign host comes out absolute, counted from /shop, while this member's own
  // prefix is only taken off and the rest stays relative. Even c:/x counts as a host name, a drive
  // letter having no special meaning here.
  struct {
    const char* name;
    int remote;
    const char* host;
    const char* path;  // destpath, or newpathname for a local name
  } cases[] = {
      {"hostb:data/x", 1, "hostb", "/shop/data/x"},
      {"hostb:/data/x", 1, "hostb", "/data/x"},
      {"c:/x", 1, "c", "/x"},
      {"hosta:data/x", 0, "", "data/x"},
      {"data/x", 0, "", "data/x"},
      {"../etc:x", kBadHostPart, "", ""},  // no host name: no file either
      {"a/b:x", kBadHostPart, "", ""},
      {".hidden:x", kBadHostPart, "", ""},
      {"a b:x", kBadHostPart, "", ""},
      {":x", kBadHostPart, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string host, path, local;
    int remote = is_networkpath(CurrentRun().settings, CurrentRun().files, c.name, &host, &path, &local);
    EXPECT_EQ(remote, c.remote);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(remote ? path : local, c.path);
  }
}

// A sub-application that may write below /app and read below /lib.
class Sandboxed : public Resolver {
 protected:
  // The trees and settings have to be there before the sandbox starts, as its lists hold physical
  // paths below them. The two values are freed at once, so the sandbox may not depend on them
  // afterwards.
  void SetUp() override {
    Resolver::SetUp();
    Lay({"private/lib/x.txt", "private/other.db", "public/app/pic.gif"}, {"private/app"});
    Data* read = DataCreateString(tree.Path("private/lib"));
    Data* write = DataCreateString(tree.Path("private/app"));
    SandboxStart(CurrentRun().files, read, write);
    DataFree(read);
    DataFree(write);
  }
};

TEST_F(Sandboxed, AllowsWhatItsPrefixesCover) {
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/app/data.html", kKudWrite),
            tree.Path("private/app/data.html"));
  // The write prefix also allows reading, although /app is not in the read list.
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/app/data.html", kKudRead),
            tree.Path("private/app/data.html"));
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/lib/x.txt", kKudRead),
            tree.Path("private/lib/x.txt"));
  // Names that go to the public side are judged by their private form.
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/app/data.db", kKudWrite),
            tree.Path("public/app/data.db"));
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/app", kKudWrite), tree.Path("public/app"));
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/app/pic.gif", kKudWrite),
            tree.Path("public/app/pic.gif"));
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, tree.Path("public/app/pic.gif"), kKudWrite),
            tree.Path("public/app/pic.gif"));
  std::string priv, pub;
  awputdir(CurrentRun().settings, CurrentRun().files, "/app/sub", &priv, &pub, kKudWrite);
  EXPECT_EQ(priv, tree.Path("private/app/sub"));
  // Lifts the checks until the end of the scope; the same write to /other.db ends the run in the
  // next test, where no such object is alive.
  SkipSandbox skip(CurrentRun().files);
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/other.db", kKudWrite),
            tree.Path("private/other.db"));
}

TEST_F(Sandboxed, RefusesEverythingElse) {
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/other.db", kKudWrite),
               "Illegal KUD file reference (/other.db)");
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/other.db", kKudRead),
               "Illegal KUD file reference (/other.db)");
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/lib/x.txt", kKudWrite),
               "Illegal KUD file reference (/lib/x.txt)");
  // Prefixes are compared by whole directories, so app2 is not covered by app.
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/app2/x", kKudWrite),
               "Illegal KUD file reference (/app2/x)");
  // Folding comes before the check, which is why the message shows /other.db and not the name as
  // given.
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/app/../other.db", kKudWrite),
               "Illegal KUD file reference (/other.db)");
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, tree.Path("public/other.gif"), kKudRead),
               "Illegal KUD file reference (/other.gif)");
  EXPECT_FATAL(checkisprivate(CurrentRun().settings, CurrentRun().files, "/other.db", kKudRead),
               "Illegal KUD file reference (/other.db)");
  std::string priv, pub;
  EXPECT_FATAL(awputdir(CurrentRun().settings, CurrentRun().files, "/other", &priv, &pub, kKudWrite),
               "Illegal KUD file reference (/other)");
}

// Links planted in the allowed directories are judged by the place they lead to.
TEST_F(Sandboxed, LinksAreJudgedWhereTheyLead) {
  // A relative target counts from the link's own directory: private/app/rel.db with ../other.db
  // means private/other.db.
  struct Planted {
    const char* link;
    const char* target;
    bool absolute;  // the target below the scratch root, else as written
  } planted[] = {
      {"private/lib/abs.txt", "private/other.db", true},   // read side, to a file
      {"private/lib/up", "..", false},                     // read side, to a directory
      {"private/app/rel.db", "../other.db", false},        // write side, to a file
      {"private/app/root", "private", true},               // write side, to a directory
      {"private/app/made.txt", "private/made.txt", true},  // to a file not there yet
      {"private/app/loop", "loop", false},
      {"private/app/hop", "hop2", false},  // a chain that ends on the read side
      {"private/app/hop2", "../lib", false},
      {"private/app/in", "sub", false},  // stays inside
      {"public/app/pub", "private", true},
  };
  Lay({}, {"private/app/sub"});
  for (const Planted& p : planted)
    std::filesystem::create_symlink(p.absolute ? tree.Path(p.target) : p.target, tree.Path(p.link));
  // Followed through, /app/hop leads over hop2 to ../lib, so x.txt there may be read but not
  // written. Reading through /app/rel.db is refused as well, since its target private/other.db is
  // under neither prefix. A loop leads to no place at all and is refused.
  struct {
    const char* name;
    int access;
    const char* refused;  // the name the message shows; none where allowed
  } cases[] = {
      {"/lib/abs.txt", kKudRead, "/lib/abs.txt"},
      {"/lib/up/other.db", kKudRead, "/lib/up/other.db"},
      {"/app/rel.db", kKudWrite, "/app/rel.db"},
      {"/app/rel.db", kKudRead, "/app/rel.db"},
      {"/app/root/new.txt", kKudWrite, "/app/root/new.txt"},
      {"/app/made.txt", kKudWrite, "/app/made.txt"},
      {"/app/loop", kKudRead, "/app/loop"},
      {"/app/hop/x.txt", kKudWrite, "/app/hop/x.txt"},
      {"/app/hop/x.txt", kKudRead, nullptr},
      {"/app/in/x.txt", kKudWrite, nullptr},
      {"/app/pub/other.db", kKudRead, "/app/pub/other.db"},  // only the public side has it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, c.name, c.access),
                   Fmt("Illegal KUD file reference (%s)", c.refused));
    } else {
      EXPECT_NE(constructfilename(CurrentRun().settings, CurrentRun().files, c.name, c.access), "");
    }
  }
  // The physical form of the name gets the same check and the same message.
  EXPECT_FATAL(
      constructfilename(CurrentRun().settings, CurrentRun().files, tree.Path("public/app/pub/other.db"), kKudRead),
      "Illegal KUD file reference (/app/pub/other.db)");
  std::string priv, pub;
  EXPECT_FATAL(awputdir(CurrentRun().settings, CurrentRun().files, "/lib/up", &priv, &pub, kKudRead),
               "Illegal KUD file reference (/lib/up)");
  EXPECT_FATAL(awputdir(CurrentRun().settings, CurrentRun().files, "/app/pub", &priv, &pub, kKudRead),
               "Illegal KUD file reference (/app/pub)");
}

// A directory the site itself links elsewhere still is the directory it allows.
TEST_F(Resolver, AnAllowedDirectoryThatIsALinkStaysAllowed) {
  Lay({"elsewhere/x.txt"}, {});
  std::filesystem::create_symlink(tree.Path("elsewhere"), tree.Path("private/ext"));
  // The file lies in elsewhere, outside both trees, so the permitted directory has to be followed
  // to its target just as the name is; comparing the name's target with the unresolved directory
  // would refuse it. The closing slash must not matter.
  Data* read = DataCreateString(tree.Path("private/ext/"));
  // A null write list permits no writing, as the refusal below shows.
  SandboxStart(CurrentRun().files, read, nullptr);
  DataFree(read);
  EXPECT_EQ(constructfilename(CurrentRun().settings, CurrentRun().files, "/ext/x.txt", kKudRead),
            tree.Path("private/ext/x.txt"));
  EXPECT_FATAL(constructfilename(CurrentRun().settings, CurrentRun().files, "/ext/x.txt", kKudWrite),
               "Illegal KUD file reference (/ext/x.txt)");
}

TEST_F(Sandboxed, MemberHostNamesAreRefused) {
  std::string host, path, local;
  EXPECT_EQ(is_networkpath(CurrentRun().settings, CurrentRun().files, "hostb:/app/x.html", &host, &path, &local), -1);
  EXPECT_EQ(host, "");
  // This member's own prefix still names a local file.
  EXPECT_EQ(is_networkpath(CurrentRun().settings, CurrentRun().files, "hosta:/app/x.html", &host, &path, &local), 0);
  EXPECT_EQ(local, "/app/x.html");
}

// Whatever a built-in asks and however the member-host client is wired, nothing is sent.
TEST_F(Sandboxed, MemberHostCallsAreNotMade) {
  // Static, so the two lambdas can count without capturing it; it keeps its value if the test runs
  // again, hence the reset.
  static int made = 0;
  made = 0;
  // The comma expression counts the call and still reports success, so a false result below cannot
  // come from the client itself.
  FakeMemberHost host([](Variables&, Files&, const std::string&, const std::string&, const std::vector<std::string>&,
                         Data**, Data**) { return ++made, true; },
                      [](Variables&, Files&, const std::string&, const std::string&, long, long, std::string*, long*) {
                        return ++made, true;
                      });
  Data* first = nullptr;
  Data* second = nullptr;
  EXPECT_FALSE(CallClusterFunc(CurrentRun().vars, CurrentRun().files, "hostb", "isfile", {"/x"}, &first, &second));
  std::string block;
  long length = 0;
  EXPECT_FALSE(GetClusterFile(CurrentRun().vars, CurrentRun().files, "hostb", "/x", 0, 0, &block, &length));
  Data* answer = ForwardToMemberHost(CurrentRun().vars, CurrentRun().files, "hostb", "isfile", {"/x"}, "FALSE");
  EXPECT_EQ(answer->first(), "FALSE");
  DataFree(answer);
  EXPECT_EQ(made, 0);
  SandboxLeave(CurrentRun().files);
  // Outside the sandbox the same call goes through, which proves that the zero above was not due
  // to a client that could not be reached.
  EXPECT_TRUE(CallClusterFunc(CurrentRun().vars, CurrentRun().files, "hostb", "isfile", {"/x"}, &first, &second));
  EXPECT_EQ(made, 1);
}

TEST_F(Sandboxed, ResumeKeepsTheSandboxOnlyForSetValues) {
  // Ends the sandbox begun by SetUp, so what follows depends on SandboxResume alone.
  SandboxLeave(CurrentRun().files);
  Data* error = DataCreateError();
  // An error value and a null both stand for a list that was not set; with neither list set no
  // sandbox is started.
  SandboxResume(CurrentRun().files, error, nullptr);
  EXPECT_FALSE(InSandbox(CurrentRun().files));
  Data* write = DataCreateString(tree.Path("private/app"));
  // One set list is enough to start it; the unset one ends up empty and so allows nothing.
  SandboxResume(CurrentRun().files, error, write);
  EXPECT_TRUE(InSandbox(CurrentRun().files));
  EXPECT_TRUE(CurrentRun().files.sandbox.sbrprivate.empty());
  EXPECT_EQ(CurrentRun().files.sandbox.sbwprivate, std::vector<std::string>{tree.Path("private/app")});
  DataFree(error);
  DataFree(write);
}

}  // namespace
