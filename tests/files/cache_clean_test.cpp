/*
 * Checks the clean-up of idle session files in the cache, and the copying of engine programs into
 * the CGI directory and their deletion from it. The fixture points the configuration and the
 * running session at a temporary tree, Session creates the files of one session with a chosen age,
 * and Clean and Answer call a built-in and return its first cell as text. Whether a file counts as
 * an engine program depends on its holding kEngineMarker, which EngineFile embeds between other
 * bytes.
 */
#include "files/cache_clean.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/data.h"
#include "core/session.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "settings/config.h"
#include "tests/support/current_file_context.h"
#include "tests/support/temp_tree.h"

// The bound is repeated here because sizeof does not work on an extern array of unknown size; the
// tests take the marker by length, so a zero byte in it would not cut it short.
extern const char kEngineMarker[12];

namespace {

namespace fs = std::filesystem;

class CacheCleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathhtml = tree.Path("private");
    CurrentRun().settings.config.physicalpathpublic = tree.Path("public");
    CurrentRun().settings.config.pathcgi = tree.Path("cgi");
    tree.MakeDir("public");
    tree.MakeDir("cgi");
    // The running session lives in one bucket, but the clean-up covers the directory above it:
    // sessions in cache/07 and cache/hostb/03 are expected to go as well.
    session.pathsys = tree.Path("cache/00");
    session.uid = "5";
  }

  // A session's seven files, its history index last written `minutes` ago.
  void Session(const std::string& bucket, const std::string& number, int minutes) {
    for (const char* ext : {".a", ".b", ".c", ".d", ".v", ".lck", ".opn"}) tree.Write(bucket + "/" + number + ext, "x");
    // Only the .a file is made old. The other six keep the current time, so their removal shows
    // that the age of .a decides for the whole session.
    fs::last_write_time(tree.Path(bucket + "/" + number + ".a"),
                        fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
  }
  std::string Clean(const std::string& minutes) {
    Data* arg = DataCreateString(minutes);
    Data* result = do_cleancache(CurrentRun().files, session, arg, "", 0);
    std::string text = result->first();
    DataFree(arg);
    DataFree(result);
    return text;
  }
  static std::string Answer(Data* (*op)(const FileContext&, Data*), const std::string& name) {
    Data* arg = DataCreateString(name);
    Data* result = op(CurrentFileContext(), arg);
    std::string text = result->first();
    DataFree(arg);
    DataFree(result);
    return text;
  }
  std::string EngineFile() const { return "prefix" + std::string(kEngineMarker, sizeof kEngineMarker) + "suffix"; }

  TempTree tree;
  ::Session session;  // the running one
};

TEST_F(CacheCleanTest, DeletesTheSessionsIdleLongerThanTheLimit) {
  Session("cache/00", "1", 61);
  Session("cache/00", "2", 59);
  Session("cache/07", "300", 120);
  Session("cache/hostb/03", "4", 120);    // a member host's buckets one level below the root
  Session("cache/07", "123456789", 120);  // past the first hundred thousand sessions
  Session("cache/00", "5", 120);          // the running session
  tree.Write("cache/server.sys", "table");
  tree.Write("cache/07/9.x.a", "old");
  fs::last_write_time(tree.Path("cache/07/9.x.a"), fs::file_time_type::clock::now() - std::chrono::hours(5));
  tree.Write("cache/07/9.b", "kept");
  // The four are sessions 1, 300, 4 and 123456789. Session 2 is a minute too young, session 5 is
  // the running one, and 9.x.a is not counted although it is five hours old. The blanks around 60
  // are accepted.
  EXPECT_EQ(Clean(" 60 "), "4");
  for (const char* ext : {".a", ".b", ".c", ".d", ".v", ".lck", ".opn"}) {
    EXPECT_FALSE(tree.Exists(std::string("cache/00/1") + ext)) << ext;
    EXPECT_TRUE(tree.Exists(std::string("cache/00/2") + ext)) << ext;
    EXPECT_TRUE(tree.Exists(std::string("cache/00/5") + ext)) << ext;
    EXPECT_FALSE(tree.Exists(std::string("cache/07/123456789") + ext)) << ext;
  }
  EXPECT_FALSE(tree.Exists("cache/07/300.a"));
  EXPECT_FALSE(tree.Exists("cache/hostb/03/4.a"));
  EXPECT_TRUE(tree.Exists("cache/server.sys"));
  EXPECT_TRUE(tree.Exists("cache/07/9.b"));
  EXPECT_EQ(Clean("60"), "0");
  EXPECT_EQ(Clean("0"), "1");  // session 2, older than this second
}

TEST_F(CacheCleanTest, TheWalkEndsOnLoopsAndOddDirectories) {
  tree.MakeDir("cache/00");
  tree.MakeDir("cache/x/x/x");
  Session("cache/x/x/07", "8", 10);  // deeper than one level: not a bucket of the walk
  fs::create_directory_symlink(tree.Path("cache"), tree.Path("cache/loop"));
  // This link has the form of a bucket name and leads to a session ten minutes old, so following
  // it would make the count 1 instead of 0.
  fs::create_directory_symlink(tree.Path("cache/x/x/07"), tree.Path("cache/11"));
  EXPECT_EQ(Clean("1"), "0");
  EXPECT_TRUE(tree.Exists("cache/x/x/07/8.a"));
}

TEST_F(CacheCleanTest, RefusesBadAgesAnUnusableRootAndTheSandbox) {
  tree.MakeDir("cache/00");
  for (const char* bad : {"1.5", "ten", "-1", "6 0"}) EXPECT_EQ(Clean(bad), "ERROR") << bad;
  EXPECT_EQ(Clean(""), "0");
  session.pathsys = "nocache";
  EXPECT_EQ(Clean("1"), "ERROR");
  session.pathsys = tree.Path("gone/00");
  EXPECT_EQ(Clean("1"), "ERROR");
  session.pathsys = tree.Path("cache/00");
  // Both programs carry the marker, so without the sandbox the install and the deletion below
  // would be accepted, as the later tests show.
  tree.Write("private/prog.cgi", EngineFile());
  tree.Write("cgi/old.cgi", EngineFile());
  Data* list = DataCreateString(tree.Path("private"));
  SandboxStart(CurrentRun().files, list, list);
  EXPECT_EQ(Clean("1"), "ERROR");
  EXPECT_EQ(Answer(do_mftoc, "/prog.cgi"), "ERROR");
  EXPECT_EQ(Answer(do_dffrc, "old.cgi"), "ERROR");
  DataFree(list);
  EXPECT_FALSE(tree.Exists("cgi/prog.cgi"));
  EXPECT_TRUE(tree.Exists("cgi/old.cgi"));
}

TEST_F(CacheCleanTest, InstallsOnlyEngineFilesExecutable) {
  tree.Write("private/bin/prog.cgi", EngineFile());
  tree.Write("private/notes.txt", "just text");
  EXPECT_EQ(Answer(do_mftoc, "/bin/prog.cgi"), "TRUE");
  EXPECT_EQ(tree.Read("cgi/prog.cgi"), EngineFile());
  struct stat st {};
  ASSERT_EQ(::stat(tree.Path("cgi/prog.cgi").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  EXPECT_EQ(Answer(do_mftoc, "/notes.txt"), "ERROR");
  EXPECT_FALSE(tree.Exists("cgi/notes.txt"));
  for (const char* bad : {"", "/missing.cgi", "/bin/", "/bin"}) EXPECT_EQ(Answer(do_mftoc, bad), "ERROR") << bad;
}

TEST_F(CacheCleanTest, TheMarkerIsFoundAcrossBlocks) {
  // The offsets put the 12-byte marker before, across and after offset 1024: from 1010 it ends at
  // 1021, from 1018 it ends at 1029. A search that looks at separate blocks without joining their
  // edges could miss it.
  for (std::size_t at : {0ul, 1010ul, 1018ul, 1024ul, 5000ul}) {
    std::string bytes(at, 'a');
    bytes += std::string(kEngineMarker, sizeof kEngineMarker);
    tree.Write("f", bytes);
    std::FILE* f = std::fopen(tree.Path("f").c_str(), "rb");
    EXPECT_EQ(lssols(f), 1) << at;
    std::fclose(f);
  }
  tree.Write("f", std::string(kEngineMarker, sizeof kEngineMarker - 1) + std::string(3000, 'b'));
  std::FILE* f = std::fopen(tree.Path("f").c_str(), "rb");
  EXPECT_EQ(lssols(f), 0);
  std::fclose(f);
}

TEST_F(CacheCleanTest, DeletesOnlyEngineFilesOfTheCgiDirectory) {
  tree.Write("cgi/old.cgi", EngineFile());
  tree.Write("cgi/karvis.conf", "DocumentPath x");
  tree.Write("private/old.cgi", EngineFile());
  // The directory part of the name is ignored: the file goes from the CGI directory, and its
  // namesake on the private side stays.
  EXPECT_EQ(Answer(do_dffrc, "/any/dir/old.cgi"), "TRUE");
  EXPECT_FALSE(tree.Exists("cgi/old.cgi"));
  EXPECT_TRUE(tree.Exists("private/old.cgi"));
  // A file that is already absent counts as deleted.
  EXPECT_EQ(Answer(do_dffrc, "never.cgi"), "TRUE");
  EXPECT_EQ(Answer(do_dffrc, "karvis.conf"), "ERROR");
  EXPECT_TRUE(tree.Exists("cgi/karvis.conf"));
  for (const char* bad : {"", "..", "dir/"}) EXPECT_EQ(Answer(do_dffrc, bad), "ERROR") << bad;
}

}  // namespace
