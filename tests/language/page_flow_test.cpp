// GOTO and EXITGOTO outside the page: where a destination leads, the GOTO limit, the member-host
// jump and the redirects. The page run loop follows file_exit; here the statements run alone.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "engine/page_run.h"
#include "engine/session_link.h"
#include "files/sandbox.h"
#include "language/grammar_actions.h"
#include "language/parse_frames.h"
#include "language/run.h"
#include "settings/current_directory.h"
#include "tests/engine/session_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/test_services.h"

namespace {

Data* Text(const std::string& text) { return DataCreateString(text); }

class PageFlow : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    session.HomeName = "home";
    session.sessionnumber = 3;
    engine.links.extnum = 7;
    CurrentRun().settings.currentdirectory = "/dir/";
    CurrentRun().parse.lay = LayKind::kBeforeOutput;
    CurrentRun().output.outputbuffer.clear();
    RunErrors().errorlist.clear();
    RunErrors().parse_error_context = nullptr;
    CurrentTestServices().redirect = nullptr;
    PushParseStruct(CurrentRun().parse, FRAME_BASE);
  }
};

TEST_F(PageFlow, DestinationsOfThisHost) {
  const struct {
    const char* destination;
    const char* page;
  } cases[] = {
      {"page.html", "page.html"},
      {"local:sales/page.html", "sales/page.html"},  // this host's member name
      {":page.html", ":page.html"},                  // a colon first separates nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    CurrentRun().parse.parsestruct->executeflag = CurrentRun().parse.parsestruct->parentexecuteflag = true;
    GotoStatement(CurrentRun(), Text(c.destination));
    EXPECT_EQ(CurrentRun().parse.file_exit, c.page);
    EXPECT_FALSE(CurrentRun().parse.parsestruct->executeflag);  // nothing more of the block runs
  }
  EXPECT_EQ(CurrentRun().parse.gotocounter, 3);
}

TEST_F(PageFlow, GotoLimitFromMaxGotos) {
  const struct {
    const char* maxgotos;  // nullptr: unset
    int limit;
  } cases[] = {{nullptr, 10}, {"3", 10}, {"50", 50}, {"500", 100}, {"x", 10}, {"99999999999999999999", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxgotos ? c.maxgotos : "unset");
    if (c.maxgotos) PutData(CurrentRun().vars, "KARVIS.MAXGOTOS", Text(c.maxgotos));
    CurrentRun().parse.gotocounter = c.limit - 2;
    GotoStatement(CurrentRun(), Text("next.html"));  // the count reaches limit - 1
    EXPECT_EQ(CurrentRun().parse.gotocounter, c.limit - 1);
    EXPECT_FATAL(GotoStatement(CurrentRun(), Text("next.html")),
                 "Maximum number of GOTO's (" + std::to_string(c.limit) + ") Exceeded");
  }
}

TEST_F(PageFlow, MissingDestinations) {
  EXPECT_FATAL(GotoStatement(CurrentRun(), Text("")), "Missing GOTO destination");
  EXPECT_FATAL(ExitGotoStatement(CurrentRun().parse, Text("")), "Missing EXITGOTO destination");
  // Nothing is left for the location header once CR and LF are gone.
  EXPECT_FATAL(ExitGotoStatement(CurrentRun().parse, Text("\r\n")), "Missing EXITGOTO destination");
}

TEST_F(PageFlow, RedirectsKeepLineBreaksOutOfTheHeader) {
  ChildResult r = RunInChild([] { GotoStatement(CurrentRun(), Text("http://x/a\r\nSet-Cookie: z")); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Referrer-Policy: same-origin\nlocation: http://x/aSet-Cookie: z\n\n<html>", 0), 0u) << r.out;
  r = RunInChild([] { ExitGotoStatement(CurrentRun().parse, Text("/other.html?a=<b>")); });
  EXPECT_EQ(r.out.rfind("Referrer-Policy: same-origin\nlocation: /other.html?a=<b>\n\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("<a href=\"/other.html?a=&lt;b&gt;\">"), std::string::npos) << r.out;
}

TEST_F(PageFlow, GotoInsideThePageIsAScriptErrorAndGoesOn) {
  CurrentRun().parse.lay = LayKind::kInline;
  GotoStatement(CurrentRun(), Text("page.html"));
  EXPECT_NE(CurrentRun().output.outputbuffer.find("<b>GOTO</b> Allowed Only Before Or After HTML Page."),
            std::string::npos);
  EXPECT_EQ(CurrentRun().parse.file_exit, "page.html");
}

TEST_F(PageFlow, JumpToAnotherMemberHost) {
  tree.Write("private/system/conf/far.mbr", "http://far.example/cgi-bin/karvis.cgi,x\n");
  ChildResult r = RunInChild([] {
    // The session is saved before the location is written; show the link minted for the jump.
    CurrentTestServices().redirect = [](std::string&) {
      const BranchStruct& b = CurrentRun().engine->links.branch_list.back();
      WriteStdout(CurrentRun().output,
                  "branch " + std::to_string(b.code1) + " " + std::to_string(b.code2) + " " + b.filename + "\n");
    };
    GotoStatement(CurrentRun(), Text("far:shop/a.html"));
  });
  EXPECT_EQ(r.exit_code, 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m,
                                std::regex("^branch 7 (\\d+) /dir/shop/a\\.html\n"
                                           "Referrer-Policy: same-origin\n"
                                           "location: http://far\\.example/cgi-bin/karvis\\.cgi/local:home:005\\.3\\.7"
                                           "(\\d+)12345678\n\n")))
      << r.out;
  EXPECT_EQ(m[1].str(), m[2].str());  // the link code of the URL is the one recorded
  long code = std::stol(m[1].str());
  EXPECT_GE(code, 100000000);
  EXPECT_LE(code, 1000000000);
}

TEST_F(PageFlow, MemberHostWithoutAUsableMemberFile) {
  // Files that host parts which are no host names would reach; they are never read.
  tree.Write("private/system/x.mbr", "http://x/\n");
  tree.Write("private/system/conf/a/b.mbr", "http://x/\n");
  tree.Write("private/system/conf/.x.mbr", "http://x/\n");
  tree.Write("private/system/conf/x:local.mbr", "http://x/\n");
  // The last colon separates: the host of the last destination is x:local.
  for (const char* destination : {"near:a.html", "../x:a.html", "a/b:a.html", ".x:a.html", "x:local:a.html"}) {
    SCOPED_TRACE(destination);
    EXPECT_FATAL(GotoStatement(CurrentRun(), Text(destination)), "GOTO destination cluster file not found.");
  }
  // Inside a sandbox no member host is reached, however good its member file.
  tree.Write("private/system/conf/far.mbr", "http://far.example/cgi-bin/karvis.cgi,x\n");
  Data* area = DataCreateString(tree.Path("private/dir"));
  SandboxStart(CurrentRun().files, area, area);
  DataFree(area);
  EXPECT_FATAL(GotoStatement(CurrentRun(), Text("far:shop/a.html")), "GOTO destination cluster file not found.");
}

}  // namespace
