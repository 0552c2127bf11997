/*
 * Checks how a run reports its errors and what it writes to the error logs. Reports come as a
 * page, as plain text on the command line or as a note inside the page, and a fake parse context
 * supplies the function, excerpt and place they mention. Calls that end the process run in a
 * child, and their full output is compared. The log tests work in a private directory tree and use
 * forked writers to check the lock that keeps entries from overwriting each other.
 */
#include "core/errors.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/memory.h"
#include "core/output.h"
#include "language/run.h"
#include "library/delimited_files.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "settings/config.h"
#include "tests/support/child_run.h"
#include "tests/support/test_services.h"

namespace {

// Tests set these fields to choose what the reporting code learns about the script. The defaults
// describe running code outside a function, with no excerpt and no place.
struct FakeParse : ParseErrorContext {
  bool executing = true;
  std::string function;
  std::string excerpt;
  bool at_end = false;
  bool BaseFrameExecuting() const override { return executing; }
  std::string FunctionName() const override { return function; }
  std::string DefiningFunction() const override { return {}; }
  std::string ExcerptBeforePoint(std::size_t max, bool* end) const override {
    *end = at_end;
    // Keeps the last max characters, the ones nearest the error point; a shorter excerpt is
    // returned whole.
    return excerpt.substr(excerpt.size() > max ? excerpt.size() - max : 0);
  }
  std::string place;
  std::string Place() const override { return place; }
  bool DefinesVariable(std::string_view) const override { return false; }
};

class ErrorReports : public ::testing::Test {
 protected:
  // The error state holds only a pointer to the fixture's member, so it is set before each test
  // and cleared before the member goes away.
  void SetUp() override { RunErrors().parse_error_context = &parse; }
  void TearDown() override { RunErrors().parse_error_context = nullptr; }
  FakeParse parse;
};

const char kReport[] =
    "<html>\n"
    "<head><title>Problem Report</title></head>\n"
    "<body bgcolor=\"#FFFFFF\">\n"
    "<table width=100% height=100%><tr><td align=center valign=center>\n"
    "<font size=4 color=red>Problem Encountered</font><br><br>\n"
    "<font size=5>MESSAGE</font>\n"
    "</td></tr></table>\n"
    "</body>\n"
    "</html>\n";

// The message goes in as given, so callers pass it in the form the page should show, with escapes
// where they are expected.
std::string Report(const std::string& header, const std::string& message) {
  std::string page = kReport;
  page.replace(page.find("MESSAGE"), 7, message);
  return header + page;
}

}  // namespace

TEST_F(ErrorReports, ProblemReportInTheCgiForm) {
  ChildResult r = RunInChild([] {
    // The unfinished page must not appear in the report, while the extra header line must. Exit
    // code 0 goes with this form, unlike the 1 of the command line.
    CurrentRun().output.outputbuffer = "<p>part of the page</p>";
    CurrentRun().output.use_header_ptr = true;
    CurrentRun().output.header_ptr = "Set-Cookie: a=b";
    exit_message("Cannot do <b>that</b>");
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Report("Content-type: text/html\nReferrer-Policy: same-origin\nSet-Cookie: a=b\n\n",
                          "Cannot do <b>that</b>"));
  // A header already complete is not written again.
  r = RunInChild([] {
    // With the header out already, only the page itself may follow.
    CurrentRun().output.header_written = true;
    exit_message("x");
  });
  EXPECT_EQ(r.out, Report("", "x"));
}

TEST_F(ErrorReports, ProblemReportOnTheCommandLine) {
  ChildResult r = RunInChild([] {
    RunErrors().doing_command_line = true;
    CurrentRun().output.outputbuffer = "page text";
    // Messages collected earlier are printed before the final one, each on its own line, and the
    // page text is left out.
    RunErrors().errorlist = {"first", "second"};
    exit_message("The message");
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\nProblem Encountered:\n\nfirst\nsecond\nThe message\n\n");
}

TEST_F(ErrorReports, ScriptErrorShowsInlineWithTheSourceEscaped) {
  // The excerpt has 50 + 8 = 58 characters, and the last 45 are shown: 37 of the z's and the 8 of
  // the script. The cut is made before escaping, so the longer escaped forms do not count and none
  // is split.
  parse.excerpt = std::string(50, 'z') + "x = <b>&";
  yyerror("Syntax error");
  std::string excerpt = std::string(37, 'z') + "x = &lt;b&gt;&amp;";
  EXPECT_EQ(RunErrors().errmsg, "Karvis Error: Syntax error <i>" + excerpt + "</i>");
  EXPECT_EQ(CurrentRun().output.outputbuffer, "[[<font size=3 color=red>" + RunErrors().errmsg + "</font>]]");
  ASSERT_EQ(RunErrors().errorlist.size(), 1u);
}

TEST_F(ErrorReports, ScriptErrorsThatStaySilent) {
  // Three reports must leave no trace: one from code that is being skipped, one whose excerpt is
  // blank at the end of the text, and one sent through yyerror1 while debugging is off.
  parse.executing = false;
  yyerror("skipped code");
  parse.executing = true;
  parse.excerpt = "   ";
  parse.at_end = true;
  yyerror("blank tail");
  RunErrors().debug = 0;
  // yyerror1 and yyerror2 take no message; they report the one stored just before.
  SetErrmsg(RunErrors(), "only while debugging");
  yyerror1();
  EXPECT_EQ(CurrentRun().output.outputbuffer, "");
  EXPECT_TRUE(RunErrors().errorlist.empty());
}

TEST_F(ErrorReports, ScriptErrorInAUserFunctionIsFatal) {
  ChildResult r = RunInChild([this] {
    // A function name turns the inline note into a problem report that ends the run, with the name
    // put before the message.
    parse.function = "MYFUNC";
    parse.excerpt = "y = 1 +";
    yyerror("Syntax error");
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Report("Content-type: text/html\nReferrer-Policy: same-origin\n\n",
                          "Error In Function: MYFUNC - Karvis Error: Syntax error <i>y = 1 +</i>"));
}

TEST_F(ErrorReports, ScriptErrorOnTheCommandLine) {
  ChildResult r = RunInChild([this] {
    RunErrors().doing_command_line = true;
    // Plain text is not escaped, so the excerpt appears exactly as the script has it.
    parse.excerpt = "x = <b>";
    yyerror("Syntax error");
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Karvis Error: Syntax error\n\nx = <b>\n\n\n");
}

TEST_F(ErrorReports, FinalScriptErrorEndsThePage) {
  ChildResult r = RunInChild([] {
    // Here the page so far is kept and the message added at its end, unlike the problem report,
    // which replaces the page. The exit code is 1 even without the command line form.
    CurrentRun().output.outputbuffer = "<p>page</p>";
    SetErrmsg(RunErrors(), "Bad thing");
    yyerror2();
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Content-type: text/html\nReferrer-Policy: same-origin\n\n<p>page</p><h4>[[ Bad thing ]]</h4>");
}

// Inside a code block every report ends with the page file and line it arose at; the message
// itself comes first, unchanged, and a note on the error point goes before the place.
TEST_F(ErrorReports, ReportsNameTheirPlaceAfterTheMessage) {
  // The angle brackets show where the place is escaped: in the page forms, but not in the command
  // line text.
  parse.place = "/a<b>.html, line 3";
  parse.excerpt = "name";
  yyerror("Syntax error", "NAME is a keyword");
  EXPECT_EQ(RunErrors().errmsg, "Karvis Error: Syntax error <i>name</i> (NAME is a keyword; /a&lt;b&gt;.html, line 3)");
  // The children start with a copy of this state. A page left here would come out before the
  // message of yyerror2, and a listed error before that of exit_message on the command line.
  CurrentRun().output.outputbuffer.clear();
  RunErrors().errorlist.clear();
  ChildResult r = RunInChild([] { exit_message("Unmatched DO"); });
  EXPECT_EQ(r.out, Report("Content-type: text/html\nReferrer-Policy: same-origin\n\n",
                          "Unmatched DO (/a&lt;b&gt;.html, line 3)"));
  r = RunInChild([this] {
    parse.function = "F";
    yyerror("Syntax error");
  });
  EXPECT_EQ(r.out, Report("Content-type: text/html\nReferrer-Policy: same-origin\n\n",
                          "Error In Function: F - Karvis Error: Syntax error <i>name</i> (/a&lt;b&gt;.html, line 3)"));
  r = RunInChild([] {
    SetErrmsg(RunErrors(), "Bad thing");
    yyerror2();
  });
  EXPECT_EQ(
      r.out,
      "Content-type: text/html\nReferrer-Policy: same-origin\n\n<h4>[[ Bad thing (/a&lt;b&gt;.html, line 3) ]]</h4>");
  r = RunInChild([] {
    RunErrors().doing_command_line = true;
    yyerror("Syntax error");
  });
  EXPECT_EQ(r.out, "Karvis Error: Syntax error\n\nname\n\n(/a<b>.html, line 3)\n\n\n");
  r = RunInChild([] {
    RunErrors().doing_command_line = true;
    exit_message("Unmatched DO");
  });
  EXPECT_EQ(r.out, "\nProblem Encountered:\n\nUnmatched DO (/a<b>.html, line 3)\n\n");
}

TEST_F(ErrorReports, RedirectPage) {
  // The line break is dropped, so the text after it stays part of the location line instead of
  // starting a header line of its own. The header carries the address as it is; the page escapes
  // the & and the quotes.
  ChildResult r = RunInChild([] { exit_noerrormessage("http://x/a?b=1&c=\"2\"\r\nSet-Cookie: z"); });
  EXPECT_EQ(r.exit_code, 0);
  const std::string shown = "http://x/a?b=1&amp;c=&quot;2&quot;Set-Cookie: z";
  EXPECT_EQ(r.out,
            "Referrer-Policy: same-origin\nlocation: http://x/a?b=1&c=\"2\"Set-Cookie: z\n\n"
            "<html>\n"
            "<head><title>Karvis Redirect</title></head>\n"
            "<body bgcolor=\"#FFFFFF\">\n"
            "<table width=100% height=100%><tr><td align=center valign=center>\n"
            "Please click the link below if your browser took you to this page.<br><br>\n"
            "<font size=4><a href=\"" +
                shown + "\">" + shown +
                "</a></font><br><br>\n"
                "</td></tr></table>\n"
                "</body>\n"
                "</html>\n");
  r = RunInChild([] {
    // There is no browser to send on in this form, so the redirect is refused with exit code 1.
    RunErrors().doing_command_line = true;
    exit_noerrormessage("http://x/");
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\nGOTO URL http://x/ not allowed in command mode.\n\n");
}

TEST_F(ErrorReports, MessagesAreBounded) {
  // The stored message is cut at the size limit, with one place left for the closing 0 byte.
  ErrmsgPrintf(RunErrors(), "%s", std::string(5000, 'a').c_str());
  EXPECT_EQ(RunErrors().errmsg.size(), kErrmsgSize - 1);
  // The file name is escaped before it is put between the bold tags.
  er_NoInputFile(CurrentRun().errors, "<x>.txt");
  EXPECT_EQ(RunErrors().errmsg, "File <b>&lt;x&gt;.txt</b> Not Found.");
}

// A private tree for the logs. Each entry's time reads /system/conf/time.conf, which must
// resolve inside the tree (a name outside it ends the run, and the test with it).
struct LogRoot : TempDir {
  LogRoot() {
    std::filesystem::create_directories(path / "system/conf");
    WriteBytes(*this / "system/conf/time.conf", "0\n");
    CurrentRun().settings.config.pathhtml = path.string();
  }
  // This body runs before the base class is destroyed, so the setting no longer names the tree
  // when that clean-up starts.
  ~LogRoot() { CurrentRun().settings.config.pathhtml.clear(); }
};

TEST(ErrorLog, KeepsTheLastTenEntries) {
  LogRoot root;
  // Logging must not disturb an error message that is waiting to be reported.
  SetErrmsg(RunErrors(), "kept");
  for (int i = 1; i <= 12; ++i) ErrorLog("restart.txt", "entry " + std::to_string(i) + ", \"quoted\"");
  EXPECT_EQ(RunErrors().errmsg, "kept");
  bool ok = false;
  Data* log = ReadDelimitedTable(CurrentRun().errors, root / "system/error/restart.txt", ",", nullptr, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(log->rows, 10);
  ASSERT_EQ(log->cols, 2);
  for (int r = 0; r < 10; ++r) {
    // Of entries 1 to 12 the two oldest are dropped, so row 0 holds entry 3 and row 9 entry 12.
    // The comma and the quotes in the text must survive writing and reading.
    EXPECT_EQ(DataGetIndex(log, 1, r), "entry " + std::to_string(r + 3) + ", \"quoted\"");
    // The time itself varies, so only its length of 16 characters is checked.
    EXPECT_EQ(DataGetIndex(log, 0, r).size(), std::string("12/15/2026 07:48").size());
  }
  DataFree(log);
  // Nothing is left beside the log.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "system/error")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(ErrorLog, RunsLoggingAtOnceKeepEveryEntry) {
  LogRoot root;
  constexpr int kWriters = 4, kEach = 2;  // eight entries: all fit in the ten a log keeps
  for (int round = 0; round < 10; ++round) {
    // Each round starts without the directory, so the writers also meet while creating it and the
    // log.
    std::filesystem::remove_all(root / "system/error");
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      pid_t pid = ::fork();
      // The child leaves through _exit, which runs no destructors; a normal return would clean up
      // the parent's tree and carry on with the test in both processes.
      if (pid == 0) {
        for (int i = 0; i < kEach; ++i) ErrorLog("cluster.txt", "w" + std::to_string(w) + "." + std::to_string(i));
        ::_exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    bool ok = false;
    Data* log = ReadDelimitedTable(CurrentRun().errors, root / "system/error/cluster.txt", ",", nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(log->rows, kWriters * kEach) << "round " << round;
    DataFree(log);
  }
}

// Whether a process waits for a lock of the file: /proc/locks lists each waiter as a line with
// "->" that names the file by device and inode.
bool SomeoneWaitsToLock(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  // The colon before and the blank after make the whole number match, so inode 12 is not found in
  // 312 or 123.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// A run that finds the log locked waits for the holder, however long it holds it: one that went
// on would rewrite the log from a read that misses the holder's entry.
TEST(ErrorLog, AnEntryWaitsForTheRunThatHoldsTheLog) {
  LogRoot root;
  std::filesystem::create_directories(root / "system/error");
  const std::string log = root / "system/error/cluster.txt";
  ByteRangeLock holder;  // a run between its read of the empty log and its rewrite
  // The lock is taken before the fork, so the writer cannot reach the log first.
  ASSERT_TRUE(holder.Open(log));
  ASSERT_TRUE(holder.TryLock());
  pid_t writer = ::fork();
  if (writer == 0) {
    holder.Close();  // the lock stays the parent's: this is only the child's copy of its descriptor
    ErrorLog("cluster.txt", "waiter");
    ::_exit(0);
  }
  // The writer shows as a waiter, or ends when it went on without the lock.
  bool ended = false;
  // Polls about once a millisecond until the writer is seen waiting or has ended. The count of
  // 120000 gives it at least two minutes before the test fails.
  for (int waited = 0; !SomeoneWaitsToLock(log) && !ended; ++waited) {
    ASSERT_LT(waited, 120000) << "the writer neither waits nor ends";
    ended = ::waitpid(writer, nullptr, WNOHANG) == writer;
    ::usleep(1000);
  }
  // The holder's entry is put in place before the lock is released, so a writer that read the log
  // before it got the lock would lose this entry.
  ASSERT_TRUE(WriteFileReplacing(log, "\"12/15/2026 07:48\",\"holder\"\n"));
  holder.Close();
  // A writer seen to have ended was already collected in the loop, so it must not be waited for
  // again.
  if (!ended) ::waitpid(writer, nullptr, 0);
  EXPECT_FALSE(ended) << "the writer went on while the log was locked";
  bool ok = false;
  Data* table = ReadDelimitedTable(CurrentRun().errors, log, ",", nullptr, &ok);
  ASSERT_TRUE(ok);
  // The waiter's entry is added after the holder's: rows run from oldest to newest.
  ASSERT_EQ(table->rows, 2);
  EXPECT_EQ(DataGetIndex(table, 1, 0), "holder");
  EXPECT_EQ(DataGetIndex(table, 1, 1), "waiter");
  DataFree(table);
}

// The member server's error reply logs its message, also for a failure inside the writing of an
// entry: that entry is made while the run holds the log's lock, and must not wait for itself.
TEST(ErrorLog, AFailureWhileAnEntryIsWrittenLogsWithoutWaitingForItself) {
  LogRoot root;
  std::filesystem::create_directories(root / "system/error");
  std::string rows;
  // The file is only 2000 * 6 = 12000 bytes, but as a table it has 4000 cells, too many for the 32
  // KiB allowed below. The failure therefore comes while the log is being read for the new entry.
  for (int i = 0; i < 2000; ++i) rows += "t,old\n";
  WriteBytes(root / "system/error/cluster.txt", rows);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    ::close(out[0]);
    ::dup2(out[1], 1);
    // The reply raises the bound first, since its own log entry needs memory as well. The flush is
    // needed because _exit does not write out buffered output.
    CurrentTestServices().fatal_reply = [](std::string_view message) {
      SetAllocationBound(kDefaultAllocationBound);
      ErrorLog("cluster.txt", message);
      std::fputs("logged", stdout);
      std::fflush(stdout);
      ::_exit(0);
    };
    // Room for names and messages, not for the log's table: the run ends with the lock held.
    SetAllocationBound(32 * 1024);
    // The failure inside this call ends the child through the reply above; if the call returned
    // instead, the exit below would leave "logged" unwritten.
    ErrorLog("cluster.txt", "first");
    ::_exit(1);
  }
  ::close(out[1]);
  const bool answered = WaitForData(out[0]);
  // A writer stuck on its own lock would never end, so it is killed before its output is
  // collected. The check comes after that, so a failing test leaves no child behind.
  if (!answered) ::kill(writer, SIGKILL);
  ChildResult r = CollectChild(writer, out[0]);
  ASSERT_TRUE(answered) << "the failure's entry waits for the lock of the entry it interrupted";
  EXPECT_EQ(r.out, "logged");
  std::string text = ReadBytes(root / "system/error/cluster.txt");
  // The entry about the failure must have reached the log, not just the reply.
  EXPECT_NE(text.find("\"Cannot malloc"), std::string::npos) << text;
}

TEST(ErrorLog, AnEntryMadeInACodeBlockNamesItsPlace) {
  LogRoot root;
  FakeParse parse;
  parse.place = "/p.html, line 7";
  RunErrors().parse_error_context = &parse;
  ErrorLog("db.txt", "Lock wait");
  // The context is a local object, so the pointer is cleared before it goes away.
  RunErrors().parse_error_context = nullptr;
  std::string text = ReadBytes(root / "system/error/db.txt");
  // The first quote followed by a comma closes the time, so the comparison starts there and leaves
  // the varying time out.
  EXPECT_EQ(text.substr(text.find("\",")), "\",\"Lock wait (/p.html, line 7)\"\n");
}

TEST(ErrorLog, AnUnusableLogStartsAgain) {
  LogRoot root;
  std::filesystem::create_directories(root / "system/error");
  // These rows have one column instead of a time and a message, so none of them may be kept.
  WriteBytes(root / "system/error/db.txt", "one\ntwo\nthree\n");
  ErrorLog("db.txt", "new");
  std::string text = ReadBytes(root / "system/error/db.txt");
  EXPECT_EQ(text.substr(text.find("\",")), "\",\"new\"\n");
  // The old lines hold no quote, so the comparison above would pass even if they still stood
  // before the entry. That the first line break is the last character shows there is a single
  // line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
}
