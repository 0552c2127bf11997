#include "engine/member_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "language/run.h"
#include "settings/config.h"
#include "tests/support/child_run.h"
#include "tests/support/installed_trees.h"

namespace {

// A member-host server whose RequestBodyLimit is 1000 bytes; hostb may call from 127.0.0.2.
class MemberServer : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrees(tree);
    CurrentRun().settings.config.MemberName = "hosta";
    CurrentRun().settings.config.requestbodylimit = 1000;
    tree.Write("private/system/conf/hostb.mbr", "http://127.0.0.2/cgi-bin/karvis.cgi,127.0.0.2,Y,w\n");
    tree.Write("private/data/a.txt", "hello world");
  }

  struct Served {
    std::string out;
    bool ended = false;  // the server answered and ended while its caller was still sending
  };

  // One POST whose caller has sent `sent`, then `later`, and keeps sending unless `ends`: standard
  // input stays open, so a server that reads the whole body waits until the test gives up on it.
  static Served Post(const std::string& length, const std::string& remote, const std::string& sent,
                     const std::string& later = "", bool ends = false) {
    Served served;
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return served;
    // Sent before the server starts, so it never finds its caller gone.
    if (::write(in[1], sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return served;
    pid_t server = ::fork();
    if (server == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::setenv("REQUEST_METHOD", "POST", 1);
      ::setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
      ::setenv("CONTENT_LENGTH", length.c_str(), 1);
      ::setenv("REMOTE_ADDR", remote.c_str(), 1);
      do_mrequest(CurrentRun());
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    if (!later.empty()) (void)!::write(in[1], later.data(), later.size());
    if (ends) ::close(in[1]);
    char buffer[4096];
    while (WaitForData(out[0])) {
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) {
        served.ended = n == 0;
        break;
      }
      served.out.append(buffer, static_cast<std::size_t>(n));
    }
    if (!served.ended) ::kill(server, SIGKILL);
    if (!ends) ::close(in[1]);
    ::close(out[0]);
    ::waitpid(server, nullptr, 0);
    ::signal(SIGPIPE, SIG_DFL);
    return served;
  }

  TempTree tree;
};

const char kHead[] = "Content-type: Unknown/cgi\n\n";

// Each is refused without the rest of its body: the caller never finishes sending it.
TEST_F(MemberServer, RefusesABodyBeforeReadingIt) {
  struct Refusal {
    const char* what;
    const char* length;
    const char* remote;
    std::string sent;
    std::string reply;
  };
  const std::string long_name(600, 'a');
  const Refusal refusals[] = {
      {"a body over the limit", "100000000", "127.0.0.2", "host=hostb&type=putfile&p1=",
       "vdataERR:Request body of 100000000 bytes is larger than the limit of 1000 bytes"},
      {"a caller on another address", "900", "10.9.9.9", "host=hostb&type=putfile&p1=", "vdataERR:caller not admitted"},
      {"a host that is no member", "900", "127.0.0.2", "host=hostz&type=putfile&p1=", "vdataERR:caller not admitted"},
      {"a caller on another address, its name not first", "900", "10.9.9.9", "type=putfile&host=hostb&",
       "vdataERR:caller not admitted"},
      {"a first field longer than any host name", "900", "127.0.0.2", "host=" + long_name,
       "vdataERR:caller not admitted"},
  };
  for (const Refusal& r : refusals) {
    Served served = Post(r.length, r.remote, r.sent);
    EXPECT_TRUE(served.ended) << r.what << ": the server waits for the rest of the body";
    EXPECT_EQ(served.out, kHead + r.reply) << r.what;
  }
}

TEST_F(MemberServer, ReadsTheRestOfAnAdmittedCallersBody) {
  const std::string first = "host=hostb&", rest = "type=getfile&path=/data/a.txt&ioffset=0&ilength=5";
  const std::string length = std::to_string(first.size() + rest.size());
  // The rest may come after the caller is admitted.
  Served served = Post(length, "127.0.0.2", first, rest);
  EXPECT_TRUE(served.ended);
  EXPECT_EQ(served.out, std::string(kHead) + "vdataOK5-11-hello");
  // Fields past the first may be any size the limit allows.
  const std::string more = rest + "&pad=" + std::string(900, 'x');
  served = Post(std::to_string(first.size() + more.size()), "127.0.0.2", first + more);
  EXPECT_EQ(served.out, std::string(kHead) + "vdataOK5-11-hello");
}

// The rest is read once the caller is admitted; a body that ends before its length is refused then.
TEST_F(MemberServer, AnAdmittedBodyThatEndsEarlyIsRefused) {
  Served served = Post("400", "127.0.0.2", "host=hostb&type=getfile", "", true);
  EXPECT_EQ(served.out, std::string(kHead) + "vdataERR:Method POST, CONTENT_LENGTH 400, read failed");
}

// Without a field naming the caller the whole body is read before it is refused.
TEST_F(MemberServer, ABodyWithoutTheCallersNameIsReadWhole) {
  const std::string body = "type=getfile&path=/data/a.txt&hosts=hostb";
  Served served = Post(std::to_string(body.size() + 10), "127.0.0.2", body, "&ioffset=0", false);
  EXPECT_EQ(served.out, std::string(kHead) + "vdataERR:caller not admitted");
  served = Post("400", "127.0.0.2", body, "", true);
  EXPECT_EQ(served.out, std::string(kHead) + "vdataERR:Method POST, CONTENT_LENGTH 400, read failed");
}

}  // namespace
