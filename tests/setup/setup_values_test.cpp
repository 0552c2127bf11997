// The setup program's small rules: form fields, karvis.conf lines and passwords, the engine's
// CGI-directory field, the icon merge, the proposed private root and who may use the wizard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/password_hash.h"
#include "setup/build_settings.h"
#include "setup/conf_file.h"
#include "setup/engine_patch.h"
#include "setup/form_text.h"
#include "setup/icons.h"
#include "setup/wizard.h"
#include "tests/support/child_run.h"

using namespace norvane;

namespace {

// The order matters for the password: a%26b%3Dc decoded before the split would end at its own '&'
// and leave only "a".
TEST(SetupForm, FieldsAreDecodedAfterSplitting) {
  FormText form(
      "xcgidir=wrong&cgidir=%2Fsrv%2Fcgi-bin&Password=a%26b%3Dc&Name=+two+words"
      "&Twice=%2526&Empty=&sButton=COMPLETE+INSTALL");
  // A plain search for "cgidir=" would find it inside "xcgidir=" first and return "wrong"; a name
  // counts only at the start of a field.
  EXPECT_EQ(form.Field("cgidir="), "/srv/cgi-bin");
  EXPECT_EQ(form.Field("Password="), "a&b=c");
  EXPECT_EQ(form.Field("Name="), "two words");  // blanks at the start are skipped
  EXPECT_EQ(form.Field("Twice="), "%26");       // decoded once, as the browser encoded it
  EXPECT_EQ(form.Field("Empty="), "");
  // An absent field gives the word NOK, which keeps it apart from a field sent empty.
  EXPECT_EQ(form.Field("Missing="), "NOK");
  EXPECT_EQ(form.Field("sButton="), "COMPLETE INSTALL");
}

TEST(SetupConf, ValuesAreOneWordAndPasswordsAreDigested) {
  std::string out;
  // The value ends at the line break. Written whole, it would add a UserPassword line of the
  // sender's choosing to the configuration.
  PutConfLine(out, "BackLimit", "10\nUserPassword x");
  PutConfLine(out, "ScriptPrefix", "");
  EXPECT_EQ(out, "BackLimit 10\nScriptPrefix \n");

  std::string digest = PasswordHash("s3cret&more");
  ASSERT_EQ(digest.substr(0, 1), "$");
  EXPECT_EQ(digest.find("s3cret"), std::string::npos);
  EXPECT_NE(PasswordHash("s3cret&more"), digest);  // salted
  ConfFile conf;
  // Get returns the first word after the key, so a value with blanks would come back shortened.
  conf.LoadText("# comment\nDomainName example.com trailing words\nUserPassword " + digest + "\n");
  EXPECT_EQ(conf.Get("DomainName"), "example.com");
  EXPECT_TRUE(PasswordCheck(conf, "s3cret&more"));
  EXPECT_FALSE(PasswordCheck(conf, "s3cret"));
  EXPECT_FALSE(PasswordCheck(conf, ""));
  ConfFile clear;
  // With two UserPassword lines, one clear and one digested, a match with either is enough.
  clear.LoadText("UserPassword old\nUserPassword " + digest + "\n");
  EXPECT_TRUE(PasswordCheck(clear, "old"));  // an earlier installation's clear text
  EXPECT_TRUE(PasswordCheck(clear, "s3cret&more"));
  // Without a UserPassword line there is nothing to compare with, and the password is accepted.
  ConfFile none;
  none.LoadText("DomainName example.com\n");
  EXPECT_TRUE(PasswordCheck(none, "anything"));
}

TEST(SetupConf, UnmarkedKeysKeepTheirOrderOnce) {
  ConfFile conf;
  conf.LoadText("KARVISExtension cgi\nTimeout 30\nDomainName a.b\nTimeout 40\n");
  // A marked key is left out of what SaveUnmarked appends. Of the two Timeout lines the first is
  // kept, so 30 is written and 40 is dropped.
  conf.Mark("DomainName");
  std::string out;
  conf.SaveUnmarked(out);
  EXPECT_EQ(out, "KARVISExtension cgi\nTimeout 30\n");
}

TEST(SetupPatch, DirectoryTextAndItsLimit) {
  // The field is 100 characters: a marker of 6, the directory of 16 and 78 '#'. That leaves 94 for
  // a new directory and its end sign.
  std::string field = CgiFieldMarker() + "/website/cgi-shl" + std::string(78, '#');
  std::string image = "head" + field + std::string(1, '\0') + "tail";
  ASSERT_TRUE(FixImage(image, "/x"));
  // "/x" gets a closing '/' and then "##" as its end: 5 characters after the marker's 6.
  EXPECT_EQ(image.substr(4, 6 + 5), CgiFieldMarker() + "/x/##");
  // The text is overwritten in place. A change of length would shift everything behind the field
  // in the binary.
  EXPECT_EQ(image.size(), 4 + 100 + 1 + 4u);
  EXPECT_EQ(image.substr(4 + 6 + 5, 11), "ite/cgi-shl");  // the rest of the field stays

  std::string ok = "head" + field + "tail";
  // 1 + 90 characters, the added '/' and the "##" make 94, which fills the field exactly; one more
  // 'd' below makes 95 and is refused.
  EXPECT_TRUE(FixImage(ok, "/" + std::string(90, 'd')));  // 92 characters with the '/' added
  std::string too_long = "head" + field + "tail";
  EXPECT_FALSE(FixImage(too_long, "/" + std::string(91, 'd')));
  std::string twice = field + field;
  // With two fields it is not clear which one to change, so the image is refused, as it is with
  // none.
  EXPECT_FALSE(FixImage(twice, "/x"));
  std::string none = "no field here";
  EXPECT_FALSE(FixImage(none, "/x"));
  std::string hash = field;
  // '#' ends the directory text, so a directory that contains one could not be read back whole.
  EXPECT_FALSE(FixImage(hash, "/a#b"));
}

TEST(SetupIcons, NewListFirstThenEarlierPagesItLacks) {
  std::vector<Icon> earlier, shipped;
  // The gb.html entry carries the retired title. The shipped list has no such page, so only that
  // title keeps it out of the merged result.
  ASSERT_TRUE(
      ParseIcons("\"a.html\",\"a.gif\",\"A\"\n\"mine.html\",\"m.gif\",\"Mine\"\n"
                 "\"gb.html\",\"gb.gif\",\"" NORVANE_RETIRED_ICON "\"\n",
                 &earlier));
  // The first line ends in "\r\n" and the second in "\n"; both are read, and IconsText writes "\n"
  // alone.
  ASSERT_TRUE(ParseIcons("\"a.html\",\"a2.gif\",\"A2\"\r\n\"b.html\",\"b.gif\",\"B\"\n", &shipped));
  // Entries are matched by page: a.html is in both lists and takes the shipped picture and title,
  // while mine.html is only in the earlier list and goes to the end.
  EXPECT_EQ(IconsText(MergeIcons(earlier, shipped)),
            "\"a.html\",\"a2.gif\",\"A2\"\n\"b.html\",\"b.gif\",\"B\"\n\"mine.html\",\"m.gif\",\"Mine\"\n");
  std::vector<Icon> bad;
  // The middle value has no quotes, which makes the whole list unreadable.
  EXPECT_FALSE(ParseIcons("\"a.html\",a.gif,\"A\"\n", &bad));
}

TEST(SetupDefaults, PrivateRootStaysOutsideTheDocumentRoot) {
  // The proposal is "private" beside the CGI directory, moved up while that would lie in the
  // document root. For /var/www/html/cgi-bin the neighbour would be /var/www/html/private, inside
  // the root /var/www/html, so /var/www/private is expected. The last case has the form's prompt
  // in place of a root, so nothing has to be avoided.
  struct Case {
    const char* cgidir;
    const char* docroot;
    const char* expected;
  } cases[] = {
      {"/srv/site/cgi-bin", "/srv/site/public", "/srv/site/private"},
      {"/var/www/html/cgi-bin", "/var/www/html", "/var/www/private"},
      {"/var/www/cgi-bin", "/var/www", "/var/private"},
      {"/srv/cgi-bin", "PLEASE ENTER YOUR DOCUMENT ROOT HERE!", "/srv/private"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposedPrivateRoot(c.cgidir, c.docroot), c.expected) << c.cgidir;
}

TEST(SetupAccess, LoopbackUnlessSetupAllowListsOthers) {
  ConfFile none;
  ConfFile allow;
  allow.LoadText("SetupAllow 10.0.0.5,192.168.1.20\n");
  struct Case {
    const char* addr;
    // The expected answer without a SetupAllow line and with one. The list adds to the loopback
    // addresses and does not replace them.
    bool plain, listed;
  } cases[] = {
      {"127.0.0.1", true, true},        {"127.8.9.1", true, true}, {"::1", true, true},
      {"::ffff:127.0.0.1", true, true}, {"10.0.0.5", false, true}, {"10.0.0.50", false, false},
      {"192.168.1.2", false, false},    {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientAllowed(c.addr, none), c.plain) << c.addr;
    EXPECT_EQ(ClientAllowed(c.addr, allow), c.listed) << c.addr;
  }
  // getenv gives null for a variable that is not set; such a client is refused like one with an
  // empty address.
  EXPECT_FALSE(ClientAllowed(nullptr, allow));
}

TEST(SetupAccess, TheHostHeaderNamesThisMachineOrANameSetupAllowLists) {
  ConfFile none;
  ConfFile allow;
  // The name is listed with capitals and asked for in small letters below, so letter case must not
  // count.
  allow.LoadText("SetupAllow 10.0.0.5,Wizard.Example\n");
  struct Case {
    const char* host;
    // Both results depend on the host alone: a port is split off first, and it must be digits. An
    // IPv6 address needs its brackets, since in a bare "::1" the colons cannot be told from the
    // one before a port.
    bool plain, listed;
  } cases[] = {
      {"127.0.0.1", true, true},
      {"127.0.0.1:8080", true, true},
      {"127.9.8.7", true, true},
      {"[::1]:8080", true, true},
      {"[::ffff:127.0.0.1]", true, true},
      {"localhost", true, true},
      {"LocalHost:80", true, true},
      {"wizard.example:8080", false, true},
      {"10.0.0.5", false, true},
      // Names an attacker can point at this machine, and headers that are no host and port.
      {"evil.example", false, false},
      {"127.0.0.1.evil.example", false, false},
      {"127.evil.example", false, false},
      {"localhost.evil.example", false, false},
      {"wizard.example.evil", false, false},
      {"0x7f.0.0.1", false, false},
      {"::1", false, false},
      {"[::1]evil", false, false},
      {"[::1", false, false},
      {"127.0.0.1:80:80", false, false},
      {"127.0.0.1:8o", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostAllowed(c.host, none), c.plain) << c.host;
    EXPECT_EQ(HostAllowed(c.host, allow), c.listed) << c.host;
  }
  EXPECT_FALSE(HostAllowed(nullptr, allow));
}

// The POST's Origin or Referer against the host and port it was sent to, as servers pass them:
// nginx's $host has no port (SERVER_PORT gives it), Apache and lighttpd pass the browser's Host.
TEST(SetupClient, APostComesFromThisSiteByHostAndPort) {
  struct Case {
    const char* origin;
    const char* host;
    const char* server_port;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:8241", "127.0.0.1", "8241", true},
      {"http://127.0.0.1:8241", "127.0.0.1:8241", "8241", true},
      {"http://LOCALHOST:8241", "localhost:8241", "80", true},
      {"http://127.0.0.1", "127.0.0.1", "80", true},
      {"http://127.0.0.1", "127.0.0.1:80", "8080", true},
      {"https://127.0.0.1", "127.0.0.1", "443", true},
      {"http://[::1]:8241", "[::1]", "8241", true},
      {"http://127.0.0.1:8241", "127.0.0.1", "80", false},
      {"http://127.0.0.1:8241", "127.0.0.1:8242", "8241", false},
      {"https://127.0.0.1", "127.0.0.1", "80", false},
      {"http://evil.example:8241", "127.0.0.1", "8241", false},
      {"http://127.0.0.1:8241.evil", "127.0.0.1", "8241", false},
      {"null", "127.0.0.1", "8241", false},
      {"http://127.0.0.1:8241", "", "8241", false},
      {"http://127.0.0.1:8241", "127.0.0.1", "", false},
  };
  for (const Case& c : cases) {
    std::string host = HostAndPort(c.host, c.server_port);
    // An empty result means the form is accepted; otherwise it is the text of the refusal.
    std::string origin_refusal = PostFromThisSite(c.origin, nullptr, host);
    // A Referer carries a path after the host, which must not change the answer the bare origin
    // gets.
    std::string referer = std::string(c.origin) + "/cgi-bin/norvane.cgi/iframe";
    std::string referer_refusal = PostFromThisSite(nullptr, referer.c_str(), host);
    EXPECT_EQ(origin_refusal.empty(), c.accepted) << c.origin << " " << c.host << " " << c.server_port;
    EXPECT_EQ(referer_refusal.empty(), c.accepted) << referer << " " << c.host;
  }
  // With neither header there is nothing to compare, and the form is accepted.
  EXPECT_EQ(PostFromThisSite(nullptr, nullptr, HostAndPort("127.0.0.1", "80")), "");
  // A refusal names what it compared.
  EXPECT_EQ(PostFromThisSite("http://127.0.0.1:8241", nullptr, HostAndPort("127.0.0.1", "80")),
            "The form was sent from a page of 127.0.0.1:8241 to the host 127.0.0.1:80: nothing is done");
}

// getenv would return one value for a name, so the list itself is walked and both HTTP_HOST
// entries come back in their order. HTTP_HOSTX shows that the name must match up to the '='.
TEST(SetupClient, HostValuesAreEveryHostTheServerPassed) {
  char a[] = "HTTP_HOST=127.0.0.1", b[] = "SERVER_PORT=8241", c[] = "HTTP_HOST=127.0.0.1:8241", d[] = "HTTP_HOSTX=y";
  char* env[] = {a, b, c, d, nullptr};
  EXPECT_EQ(HostValues(env), (std::vector<std::string>{"127.0.0.1", "127.0.0.1:8241"}));
}

TEST(SetupDirectories, TheSetupProgramMarksVeryLikelyDirectories) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "docs");
  for (int i = 0; i < 10; ++i) std::filesystem::create_directory(tmp / ("docs/cgi" + std::to_string(i)));
  // The files are empty: their presence alone raises the two directories to priority 1.
  WriteBytes(tmp / "docs/cgi3/norvane.cgi", "");
  WriteBytes(tmp / "docs/cgi7/norvane.cgi", "");
  std::vector<CgiCandidate> found = GetLikelyCGIDirs(tmp / "docs", "norvane.cgi");
  // Ten directories are there but five are returned. The check is an ASSERT because the loops
  // below index up to 4.
  ASSERT_EQ(found.size(), 5u);
  std::vector<std::string> very;
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(found[i].priority, 1);
    very.push_back(found[i].path);
  }
  // Both have the same priority, and the order in which a directory is listed is not fixed, so the
  // paths are sorted before they are compared.
  std::sort(very.begin(), very.end());
  EXPECT_EQ(very, (std::vector<std::string>{tmp / "docs/cgi3", tmp / "docs/cgi7"}));
  // The remaining three places go to directories without the program, which rank behind at
  // priority 3.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(found[i].priority, 3);
}

}  // namespace
