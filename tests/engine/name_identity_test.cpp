// Every check that decides by a name gives one answer for every spelling of that name: the rows
// of the table are spellings, its columns the checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/data.h"
#include "engine/member_server.h"
#include "files/file_move.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "library/base64.h"
#include "settings/config.h"
#include "tests/support/child_run.h"
#include "tests/support/installed_trees.h"

namespace {

// A spelling of the script path `name` (which begins with '/'); a trailing slash spells only the
// name of a folder.
struct Spelling {
  const char* what;
  bool folders_only;
  std::function<std::string(const TempTree& tree, const std::string& name)> spell;
};

std::string Doubled(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '/' ? std::string("//") : std::string(1, c);
  return out;
}

const Spelling kSpellings[] = {
    {"as written", false, [](const TempTree&, const std::string& name) { return name; }},
    {"a . step", false, [](const TempTree&, const std::string& name) { return "/." + name; }},
    {"a .. step", false, [](const TempTree&, const std::string& name) { return "/data/.." + name; }},
    {"doubled slashes", false, [](const TempTree&, const std::string& name) { return Doubled(name); }},
    {"a trailing slash", true, [](const TempTree&, const std::string& name) { return name + "/"; }},
    // public/lnk leads to the private tree's root. Named by its physical path: a script path through
    // it also has a private form, which the sandbox judges as well.
    {"a link in the public tree", false,
     [](const TempTree& tree, const std::string& name) { return tree.Path("public/lnk") + name; }},
    {"the physical path", false,
     [](const TempTree& tree, const std::string& name) { return tree.Path("private") + name; }},
};

// True when the check refuses the name as spelled. Each runs in a child, where a refusal may end
// the run.
struct Check {
  const char* what;
  std::string name;
  bool folder;
  bool refused;
  std::function<bool(const std::string& spelled)> refuses;
};

bool Admitted(const std::function<void()>& body) {
  ChildResult result = RunInChild([&] {
    body();
    std::printf("admitted");
    std::fflush(stdout);
    ::_exit(0);
  });
  return result.out == "admitted";
}

// The member host hostd may only read /data/payroll and may write every other database.
std::string MemberRequest(const std::string& type, const std::string& database) {
  return RunInChild([&] {
           ::setenv("REQUEST_METHOD", "GET", 1);
           ::setenv("REMOTE_ADDR", "127.0.0.6", 1);
           ::setenv("QUERY_STRING", ("host=hostd&type=" + type + "&p1=" + Encode64(database, false)).c_str(), 1);
           do_mrequest(CurrentRun());
         })
      .out;
}

class NameIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrees(tree);
    EngineConfig& c = CurrentRun().settings.config;
    c.MemberName = "hosta";
    c.sessioncache = tree.Path("private/sys/cache");
    tree.MakeDir("private/sys/cache/07");
    tree.MakeDir("private/data/in");
    tree.MakeDir("private/other/in");
    tree.Write("private/system/conf/hostd.mbr",
               "http://127.0.0.6/cgi-bin/karvis.cgi,127.0.0.6,N,w\nDB,/data/payroll,r\n");
    std::filesystem::create_directory_symlink("../private", tree.Path("public/lnk"));
  }

  TempTree tree;
};

TEST_F(NameIdentity, EveryCheckAnswersEverySpellingOfANameAlike) {
  Settings& settings = CurrentRun().settings;
  Files& files = CurrentRun().files;
  auto sandboxed = [&](const std::string& spelled) {
    return !Admitted([&] {
      Data* write = DataCreateString(tree.Path("private/data"));
      SandboxStart(files, nullptr, write);
      constructfilename(settings, files, spelled, kKudWrite);
    });
  };
  const Check checks[] = {
      {"the sandbox admits a folder it allows", "/data/in", true, false, sandboxed},
      {"the sandbox refuses a folder it does not allow", "/other/in", true, true, sandboxed},
      {"the session cache is no file", "/sys/cache/07", true, true,
       [&](const std::string& spelled) {
         return !Admitted([&] { constructfilename(settings, files, spelled, kKudRead); });
       }},
      {"a member's row for a database", "/data/payroll", false, true,
       [&](const std::string& spelled) {
         return MemberRequest("dbcreate", spelled).find("vdataERR:dbcreate access denied to host hostd") !=
                std::string::npos;
       }},
      {"no move takes a tree's root", "/", true, true,
       [&](const std::string& spelled) {
         const FileContext cx{CurrentRun().vars, settings, files, CurrentRun().errors};
         Data* answer = sys_mv(cx, spelled, "/moved.txt");
         bool refused = DataIsError(answer);
         DataFree(answer);
         return refused && tree.Exists("private/data") && tree.Exists("public/lnk");
       }},
  };
  for (const Check& check : checks) {
    for (const Spelling& spelling : kSpellings) {
      if (spelling.folders_only && !check.folder) continue;
      const std::string spelled = spelling.spell(tree, check.name);
      EXPECT_EQ(check.refuses(spelled), check.refused) << check.what << ": " << spelling.what << " (" << spelled << ")";
    }
  }
}

// A folder that holds a tree's root is moved or removed no more than the root.
TEST_F(NameIdentity, NoBuiltInMovesAFolderHoldingARoot) {
  const EngineConfig& c = CurrentRun().settings.config;
  EXPECT_TRUE(HoldsEngineFolder(c, tree.Path("private/sys")));
  EXPECT_TRUE(HoldsEngineFolder(c, tree.Path("private/sys//cache/")));
  EXPECT_TRUE(HoldsEngineFolder(c, tree.Path("public/lnk/sys")));
  EXPECT_TRUE(HoldsEngineFolder(c, tree.root()));
  EXPECT_FALSE(HoldsEngineFolder(c, tree.Path("private/data")));
  EXPECT_FALSE(HoldsEngineFolder(c, tree.Path("private/sys/cache2")));
  EXPECT_FALSE(HoldsEngineFolder(c, tree.Path("public/lnk/data")));
}

}  // namespace
