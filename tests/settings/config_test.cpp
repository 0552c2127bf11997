/*
 * Configuration text is written to a file, read by read_perm_file into the current run's settings,
 * and checked there. The cache path lands in the session and not in the config, so the tests look
 * at both. The fixture resets the config, the command-line flag and the collected system variables
 * before each test, because they outlive a single read. The last tests need no file: they feed
 * strings straight to the line splitter and the line reader beneath.
 */
#include "settings/config.h"
#include "language/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "files/sandbox.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_tree.h"

namespace {

// The system variables the last file read gives, as the engine puts them: a later one wins.
std::map<std::string, std::string> system_variables;

// The six keys a normal run can't do without. Tests append their own line after these, so the text
// must end with a line feed.
const char kRequired[] =
    "DocumentPath /w/public\n"
    "KARVISPrivate /w/private\n"
    "KARVISCache /w/cache\n"
    "DomainName example.com\n"
    "Timeout 30\n"
    "BackLimit 10\n";

// karvis.conf in the CGI directory of a normal run.
class ConfigFile : public ::testing::Test {
 protected:
  // The order matters: assigning a fresh EngineConfig clears pathcgi too, so the directory is set
  // after it. The flag is reset because the command-line test turns it on.
  void SetUp() override {
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathcgi = tree.root();
    RunErrors().doing_command_line = false;
    system_variables.clear();
  }

  // Writes the file, reads it and returns the live config, not a copy: a reference kept from one
  // call shows the values of the next. What the keys put into system variables is added to the
  // map, which is emptied only in SetUp.
  const EngineConfig& Read(const std::string& text) {
    tree.Write("karvis.conf", text);
    read_perm_file(CurrentRun().settings.config, session.pathsys, CurrentRun().errors);
    // Assignment, not insert, so a name given twice keeps its last value.
    for (const auto& [name, value] : CurrentRun().settings.config.system_variables) system_variables[name] = value;
    return CurrentRun().settings.config;
  }

  TempTree tree;
  Session& session = CurrentRun().session;  // the fresh run's
};

// The first six values come from the file, the rest are what a normal run gets when a key is
// absent. pathsys is read from the session.
TEST_F(ConfigFile, SetsFileDefaultsForKeysNotGiven) {
  const EngineConfig& c = Read(kRequired);
  EXPECT_EQ(c.physicalpathpublic, "/w/public");
  EXPECT_EQ(c.pathhtml, "/w/private");
  EXPECT_EQ(session.pathsys, "/w/cache");
  EXPECT_EQ(c.domainname, "example.com");
  EXPECT_EQ(c.timedif, 30);
  EXPECT_EQ(c.cachedepth, 10);
  EXPECT_EQ(c.MemberName, "local");
  EXPECT_EQ(c.servicetype, "http");
  EXPECT_EQ(c.wwwstring, "www.");
  EXPECT_EQ(c.UseRelativePath, "Y");
  EXPECT_EQ(c.virpathpublic, "");
  EXPECT_EQ(c.portnum, "");
  EXPECT_EQ(c.cachedirectories, 1);
  EXPECT_EQ(c.CgiWrapCpuLim, 10000);
  EXPECT_EQ(c.CgiWrapVmemLim, 20000000);
  EXPECT_EQ(c.CgiWrapDataLim, 20000000);
  EXPECT_EQ(c.CgiWrapStackLim, 2000000);
  // The required keys fill settings only; none of them is passed on as a system variable.
  EXPECT_TRUE(system_variables.empty());
}

// Bad numbers are treated in two ways. BackLimit and CacheDirectories are pulled into a range: 2
// becomes 5, 20000 becomes 9999, 500 becomes 100. RunLimit falls back to its default of 60 for 0,
// -3 or a word, and is only cut at the top, to 86400. Reading stops at the first character that
// isn't a digit, so "15min" is 15 and "64k" is 64, with no unit applied.
TEST_F(ConfigFile, AppliesEachKeysValueRule) {
  struct Case {
    const char* line;
    // A plain function pointer, so the lambdas can capture nothing. They go through CurrentRun()
    // and are called after the read, when the new value is there.
    std::string (*get)();
    // Numbers are turned into text so that they share one column with the string settings. A
    // backslash becomes a slash in KARVISPrivate and KARVISCache but stays in ScriptPrefix.
    const char* expected;
  } cases[] = {
      {"DocumentPath   C:/web/public extra", [] { return CurrentRun().settings.config.physicalpathpublic; },
       "C:/web/public"},
      {"DocumentPath C:/My Site", [] { return CurrentRun().settings.config.physicalpathpublic; }, "C:/My"},
      {"DocumentPath\t/tabbed\t", [] { return CurrentRun().settings.config.physicalpathpublic; }, "/tabbed"},
      {"PublicURLPrefix /", [] { return CurrentRun().settings.config.virpathpublic; }, ""},
      {"PublicURLPrefix /web", [] { return CurrentRun().settings.config.virpathpublic; }, "/web"},
      {"BackLimit unlimited", [] { return std::to_string(CurrentRun().settings.config.cachedepth); }, "9999"},
      {"BackLimit", [] { return std::to_string(CurrentRun().settings.config.cachedepth); }, "9999"},
      {"BackLimit 2", [] { return std::to_string(CurrentRun().settings.config.cachedepth); }, "5"},
      {"BackLimit 20000", [] { return std::to_string(CurrentRun().settings.config.cachedepth); }, "9999"},
      {"CacheDirectories 0", [] { return std::to_string(CurrentRun().settings.config.cachedirectories); }, "1"},
      {"CacheDirectories 500", [] { return std::to_string(CurrentRun().settings.config.cachedirectories); }, "100"},
      {"CacheDirectories 7x", [] { return std::to_string(CurrentRun().settings.config.cachedirectories); }, "7"},
      {"RunLimit 5", [] { return std::to_string(CurrentRun().settings.config.runlimit); }, "5"},
      {"RunLimit 0", [] { return std::to_string(CurrentRun().settings.config.runlimit); }, "60"},
      {"RunLimit -3", [] { return std::to_string(CurrentRun().settings.config.runlimit); }, "60"},
      {"RunLimit soon", [] { return std::to_string(CurrentRun().settings.config.runlimit); }, "60"},
      {"RunLimit 99999999999", [] { return std::to_string(CurrentRun().settings.config.runlimit); }, "86400"},
      {"UncramLimit 5000", [] { return std::to_string(CurrentRun().settings.config.uncramlimit); }, "5000"},
      {"UncramLimit 0", [] { return std::to_string(CurrentRun().settings.config.uncramlimit); }, "1073741824"},
      {"UncramLimit none", [] { return std::to_string(CurrentRun().settings.config.uncramlimit); }, "1073741824"},
      {"UncramRatio 20", [] { return std::to_string(CurrentRun().settings.config.uncramratio); }, "20"},
      {"UncramRatio -1", [] { return std::to_string(CurrentRun().settings.config.uncramratio); }, "8"},
      {"GifPixelLimit 99", [] { return std::to_string(CurrentRun().settings.config.gifpixellimit); }, "99"},
      {"GifPixelLimit", [] { return std::to_string(CurrentRun().settings.config.gifpixellimit); }, "67108864"},
      {"RequestBodyLimit 1000", [] { return std::to_string(CurrentRun().settings.config.requestbodylimit); }, "1000"},
      {"RequestBodyLimit 0", [] { return std::to_string(CurrentRun().settings.config.requestbodylimit); }, "16777216"},
      {"RequestBodyLimit big", [] { return std::to_string(CurrentRun().settings.config.requestbodylimit); },
       "16777216"},
      {"SessionValueLimit 64k", [] { return std::to_string(CurrentRun().settings.config.sessionvaluelimit); }, "64"},
      {"SessionValueLimit -1", [] { return std::to_string(CurrentRun().settings.config.sessionvaluelimit); },
       "4194304"},
      {"RunMemoryLimit 64", [] { return std::to_string(CurrentRun().settings.config.runmemorylimit); }, "64"},
      {"RunMemoryLimit 0", [] { return std::to_string(CurrentRun().settings.config.runmemorylimit); }, "512"},
      {"CgiWrapCpuLim 0", [] { return std::to_string(CurrentRun().settings.config.CgiWrapCpuLim); }, "10000"},
      {"CgiWrapCpuLim 77", [] { return std::to_string(CurrentRun().settings.config.CgiWrapCpuLim); }, "77"},
      {"CgiWrapStackLim", [] { return std::to_string(CurrentRun().settings.config.CgiWrapStackLim); }, "2000000"},
      {"PortNum 8080", [] { return CurrentRun().settings.config.portnum; }, ":8080"},
      {"AddWWW No", [] { return CurrentRun().settings.config.wwwstring; }, ""},
      {"AddWWW Y", [] { return CurrentRun().settings.config.wwwstring; }, "www."},
      {"ServiceType", [] { return CurrentRun().settings.config.servicetype; }, "http"},
      {"ServiceType https", [] { return CurrentRun().settings.config.servicetype; }, "https"},
      {"KARVISPrivate C:\\web\\private", [] { return CurrentRun().settings.config.pathhtml; }, "C:/web/private"},
      {"KARVISCache c:\\cache", [] { return CurrentRun().session.pathsys; }, "c:/cache"},
      {"ScriptPrefix \\cgi", [] { return CurrentRun().settings.config.scriptprefix; }, "\\cgi"},
      {"Timeout 15min", [] { return std::to_string(CurrentRun().settings.config.timedif); }, "15"},
      {"Timeout +5", [] { return std::to_string(CurrentRun().settings.config.timedif); }, "5"},
      {"Timeout 99999999999", [] { return std::to_string(CurrentRun().settings.config.timedif); }, "2147483647"},
      {"MemberName hosta", [] { return CurrentRun().settings.config.MemberName; }, "hosta"},
      {"  # MemberName hostb", [] { return CurrentRun().settings.config.MemberName; }, "local"},
      {"membername hostb", [] { return CurrentRun().settings.config.MemberName; }, "local"},
      {"UseRelativePath N", [] { return CurrentRun().settings.config.UseRelativePath; }, "N"},
  };
  // Nothing is reset between rows, so each read has to restore the defaults itself: after
  // "MemberName hosta", the commented-out row must see "local" again.
  for (const Case& c : cases) {
    // The line comes after the required keys, so it wins over them.
    Read(std::string(kRequired) + c.line + "\n");
    EXPECT_EQ(c.get(), c.expected) << c.line;
  }
}

// With CR LF ends, a key without a value is the delicate case: ScriptPrefix and DBLockType must
// give an empty string, not a lone carriage return.
TEST_F(ConfigFile, ReadsCrLfLinesAndIgnoresUnknownKeys) {
  const EngineConfig& c = Read(
      "DocumentPath /w/public\r\n"
      "KARVISPrivate /w/private\r\n"
      "KARVISCache /w/cache\r\n"
      "DomainName example.com\r\n"
      "Timeout 30\r\n"
      "BackLimit 10\r\n"
      "ScriptPrefix\r\n"
      "UserPassword $6$salt$digest\r\n"
      "FromMailAddress a@example.com\r\n"
      "\r\n"
      "MemberName hosta\r\n"
      "MemberName hostb\r\n"
      "IPSecurity ON\r\n"
      "DBLockType\r\n");
  EXPECT_EQ(c.pathhtml, "/w/private");
  EXPECT_EQ(c.timedif, 30);
  EXPECT_EQ(c.scriptprefix, "");
  // The key stands twice in the file, and the later line wins.
  EXPECT_EQ(c.MemberName, "hostb");
  // The whole map is compared, so UserPassword and FromMailAddress must leave nothing in it. The
  // two keys that do get through are put in upper case behind "KARVIS.", and one without a value
  // is still entered.
  EXPECT_EQ(system_variables,
            (std::map<std::string, std::string>{{"KARVIS.IPSECURITY", "ON"}, {"KARVIS.DBLOCKTYPE", ""}}));
}

// Each of the first rows adds one key, which fixes the order of the checks: with only DocumentPath
// given, five keys are missing but KARVISPrivate is the one named. Keys are case-sensitive, so
// "timeout" doesn't count. A key without a value, or a negative Timeout, is as good as missing.
TEST_F(ConfigFile, MissingRequiredKeysEndTheRun) {
  struct Case {
    const char* text;
    // The name as the message gives it; a missing BackLimit is reported as CacheDepth.
    const char* missing;
  } cases[] = {
      {"timeout 5\n", "DocumentPath"},
      {"DocumentPath /p\n", "KARVISPrivate"},
      {"DocumentPath /p\nKARVISPrivate /q\n", "KARVISCache"},
      {"DocumentPath /p\nKARVISPrivate /q\nKARVISCache /c\n", "DomainName"},
      {"DocumentPath /p\nKARVISPrivate /q\nKARVISCache /c\nDomainName d\nBackLimit 5\n", "Timeout"},
      {"DocumentPath /p\nKARVISPrivate /q\nKARVISCache /c\nDomainName d\nTimeout -1\nBackLimit 5\n", "Timeout"},
      {"DocumentPath /p\nKARVISPrivate /q\nKARVISCache /c\nDomainName d\nTimeout 5\n", "CacheDepth"},
      {"DocumentPath\nKARVISPrivate /q\nKARVISCache /c\nDomainName d\nTimeout 5\nBackLimit 5\n", "DocumentPath"},
  };
  // The config isn't reset between rows, so the "/p" of earlier rows must not satisfy the last
  // one, where DocumentPath has no value.
  for (const Case& c : cases) {
    tree.Write("karvis.conf", c.text);
    EXPECT_FATAL(read_perm_file(CurrentRun().settings.config, session.pathsys, CurrentRun().errors),
                 std::string("Missing variable in perm file (") + c.missing + ")")
        << c.text;
  }
}

TEST_F(ConfigFile, MissingFileEndsTheRun) {
  // Nothing has been written to the tree yet. The path in the message is built from pathcgi, which
  // SetUp pointed at the tree.
  EXPECT_FATAL(read_perm_file(CurrentRun().settings.config, session.pathsys, CurrentRun().errors),
               "No configuration file " + tree.Path("karvis.conf") + "\n");
  // A directory can carry the name and even be opened, yet it must give the same message as no
  // file at all.
  tree.MakeDir("karvis.conf");
  EXPECT_FATAL(read_perm_file(CurrentRun().settings.config, session.pathsys, CurrentRun().errors),
               "No configuration file " + tree.Path("karvis.conf") + "\n");
}

// The two halves must run in this order: the first relies on comconffile still being empty, the
// second sets it and reads again over the values the first left.
TEST_F(ConfigFile, CommandLineRuns) {
  RunErrors().doing_command_line = true;
  // Without a file: the command-line defaults, no required keys.
  CurrentRun().settings.config.MemberName = "kept";
  // Timeout, BackLimit and the other required keys are absent here, which would end a normal run.
  read_perm_file(CurrentRun().settings.config, session.pathsys, CurrentRun().errors);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // All four directories fall back to the process's working directory, and pathcgi plays no part
  // in them.
  EXPECT_EQ(CurrentRun().settings.config.pathhtml, here);
  EXPECT_EQ(CurrentRun().settings.config.physicalpathpublic, here);
  EXPECT_EQ(CurrentRun().settings.config.systemdirectory, here);
  EXPECT_EQ(session.pathsys, here);
  EXPECT_EQ(CurrentRun().settings.config.virpathpublic, "/");
  EXPECT_EQ(CurrentRun().settings.config.mailprogram, "/usr/sbin/sendmail");
  EXPECT_EQ(CurrentRun().settings.config.timedif, 100);
  EXPECT_EQ(CurrentRun().settings.config.cachedepth, 9999);
  // A normal run would have put "local" here; the command-line defaults leave the name as they
  // find it.
  EXPECT_EQ(CurrentRun().settings.config.MemberName, "kept");
  // No path is the answer, rather than karvis.conf under pathcgi, although pathcgi is still set.
  EXPECT_EQ(ConfigFilePath(CurrentRun().settings.config, CurrentRun().errors), std::nullopt);
  // With the file the command line names.
  tree.Write("other.conf", std::string(kRequired) + "MemberName m\n");
  CurrentRun().settings.config.comconffile = tree.Path("other.conf");
  read_perm_file(CurrentRun().settings.config, session.pathsys, CurrentRun().errors);
  // Values from the named file replace the working directory set by the first read.
  EXPECT_EQ(CurrentRun().settings.config.pathhtml, "/w/private");
  EXPECT_EQ(CurrentRun().settings.config.MemberName, "m");
}

// Blanks before the key are skipped before the "#" is looked for, so an indented comment is no
// entry either. The value ends at the next blank, and a line end never becomes part of the key.
TEST(ConfigLines, SplitsKeyAndFirstWord) {
  struct {
    const char* line;
    bool entry;
    // For a blank or comment line both key and value must be empty, not left-over text.
    const char* key;
    const char* value;
  } cases[] = {
      {"Key value more\n", true, "Key", "value"},
      {"  Key\tvalue", true, "Key", "value"},
      {"Key\n", true, "Key", ""},
      {"Key\r", true, "Key", ""},
      {"   \n", false, "", ""},
      {"# Key value", false, "", ""},
      {"\t#Key", false, "", ""},
  };
  for (const auto& c : cases) {
    ConfigLine got = SplitConfigLine(c.line);
    EXPECT_EQ(got.is_entry, c.entry) << c.line;
    EXPECT_EQ(got.key, c.key) << c.line;
    EXPECT_EQ(got.value, c.value) << c.line;
  }
}

// The 25 letters come as 10, 10 and 5, and only the last piece carries the line feed, by which a
// caller can tell a cut line from a finished one. An empty line is "\n", so it differs from the
// end of the text. The last line had no line feed and gets none.
TEST(ConfigLines, LongLinesComeInPieces) {
  std::string text = std::string(25, 'a') + "\r\nb\n\nc";
  TextLines lines(text, 10);
  std::vector<std::string> got;
  // Next returns false at the end of the text, not at an empty line.
  for (std::string line; lines.Next(line);) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"aaaaaaaaaa", "aaaaaaaaaa", "aaaaa\n", "b\n", "\n", "c"}));
}

TEST(ConfigLines, ALineOverTheLimitIsPassedOverWhole) {
  // Ten characters fit, with LF or CR LF after them; eleven, or a last line past the limit, do not.
  std::string text =
      "aaaaaaaaaa\nbbbbbbbbbbb\ncc\r\ndddddddddd\r\n" + std::string(25, 'e') + "\nf\n" + std::string(11, 'g');
  TextLines lines(text, 10);
  std::vector<std::string> got;
  // Unlike Next, NextWhole gives no pieces: the b, e and g lines vanish entirely. Passing over the
  // 25 e's has to stop right at their line feed, or the "f" after them would be lost.
  for (std::string line; lines.NextWhole(line);) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"aaaaaaaaaa\n", "cc\n", "dddddddddd\n", "f\n"}));
}

// In "b\r\r\n" only the second CR goes. "123456789\r\n" becomes nine digits and a line feed, ten
// places in all; counting the CR would make eleven. "x0123456789" has eleven characters, so it is
// cut after "8" and "9\n" follows. The CR at the very end has no line feed after it and stays.
TEST(ConfigLines, OnlyACarriageReturnBeforeALineFeedIsDropped) {
  // A CR stays when alone or doubled; a dropped CR takes no room of the limit.
  std::string text = "a\rb\r\r\n123456789\r\nx0123456789\r\n\r";
  TextLines lines(text, 10);
  std::vector<std::string> got;
  for (std::string line; lines.Next(line);) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a\rb\r\n", "123456789\n", "x012345678", "9\n", "\r"}));
}

}  // namespace
