#include "net/mail_config.h"
#include "language/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "library/clock_context.h"
#include "library/clock_offset.h"
#include "platform/clock.h"
#include "tests/support/installed_trees.h"

namespace {

class MailConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrees(tree);
    tree.MakeDir("private/system/conf");
  }
  void TearDown() override { CurrentRun().settings.config = EngineConfig(); }

  MailConfig Read(const std::string& text, int* result = nullptr) {
    tree.Write("private/system/conf/netmail.conf", text);
    MailConfig conf;
    int r = read_sendmail_conf(CurrentRun().settings, CurrentRun().files, &conf);
    if (result) *result = r;
    return conf;
  }

  TempTree tree;
};

TEST_F(MailConfigFile, KeysValuesAndSwitches) {
  MailConfig conf = Read(
      "\"MailServerOut\",\"smtp.example.org\"\r\n"
      "mailserverfrom , here.example.org \n"
      "\"FromName\",\"Robot, The <robot@example.org>\"\n"
      "HeaderLine,Reply-to: a@example.org\n"
      "\"HEADERLINE\",\"X-Two: 2\"\n"
      "AddToLine,y\n"
      "AddFromLine,yes\n"
      "AddDateLine,Y\n"
      "BusyWait,n\n"
      "NoComma\n"
      "\n"
      "Unknown,1\n"
      "MailServerOut,later.example.org\n");
  EXPECT_EQ(conf.toserver, "later.example.org");  // a key given twice keeps the last value
  EXPECT_EQ(conf.locname, "here.example.org");
  EXPECT_EQ(conf.fromname, "Robot, The <robot@example.org>");
  EXPECT_EQ(conf.headerlines, (std::vector<std::string>{"Reply-to: a@example.org", "X-Two: 2"}));
  EXPECT_TRUE(conf.dotoheader);
  EXPECT_FALSE(conf.dofromheader);  // only "Y" switches a line on
  EXPECT_TRUE(conf.dodateheader);
  EXPECT_FALSE(conf.dobusywait);
}

TEST_F(MailConfigFile, AnOverlongLineEndsTheReading) {
  int result = 0;
  MailConfig conf =
      Read("FromName,first@example.org\nHeaderLine," + std::string(260, 'x') + "\nMailServerOut,x\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(conf.fromname, "first@example.org");
  EXPECT_TRUE(conf.toserver.empty());
  EXPECT_TRUE(conf.headerlines.empty());
}

TEST_F(MailConfigFile, AMissingFileLeavesTheDefaults) {
  MailConfig conf;
  conf.toserver = "stale";
  EXPECT_EQ(read_sendmail_conf(CurrentRun().settings, CurrentRun().files, &conf), -1);
  EXPECT_TRUE(conf.toserver.empty());
  EXPECT_TRUE(conf.dobusywait);
}

std::int64_t FixedClock() { return 1078495500; }  // Fri, 5 Mar 2004 14:05:00 UTC

TEST_F(MailConfigFile, DateZoneIsTheRealOffsetOfTheMoment) {
  struct Case {
    const char* tz;
    const char* want;
  } cases[] = {
      {"UTC0", "Fri, 05 Mar 2004 14:05:00 +0000"},
      {"EST5", "Fri, 05 Mar 2004 09:05:00 -0500"},
      {"IST-5:30", "Fri, 05 Mar 2004 19:35:00 +0530"},
      // Daylight saving from the first of January: the zone says +0100, not the standard +0000.
      {"GMT0BST,J1,J365", "Fri, 05 Mar 2004 15:05:00 +0100"},
  };
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  CurrentRun().settings.server_clock = FixedClock;
  ClockState clock;
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(setdatepointer(ClockContext{CurrentRun().vars, CurrentRun().settings, CurrentRun().errors, clock}),
              c.want)
        << c.tz;
  }
  // The zone of the process as it was.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
