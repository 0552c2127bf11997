/*
 * Two tables of literal inputs drive ParseWebUrl and isanIP. A URL row holds either the parts that
 * must come out or the message that must come back, and the loop picks its checks by which one it
 * is. For host, port and path, a value at the length limit is paired with one a character longer,
 * so a bound shifted either way fails a row.
 */
#include "net/web_url.h"

#include <gtest/gtest.h>

#include <string>

#include "net/socket_builtins.h"

namespace {

TEST(WebUrl, PartsAndLimits) {
  // The slash counts towards the path: 1 + 255 = 256 characters still pass, and one more is
  // refused.
  const std::string host79(79, 'h'), path256 = "/" + std::string(255, 'p');
  struct Case {
    std::string url;
    std::string message;  // empty: the parts below
    std::string host;
    // 65617 - 65536 = 81. The 79 nines are 10^79 - 1, and 65536 divides 10^79, so they leave
    // 65535.
    int port;
    std::string path;
  } cases[] = {
      {"http://example.org", "", "example.org", 80, "/"},
      {"example.org/a/b?x=1", "", "example.org", 80, "/a/b?x=1"},
      {"HTTP://h:8080/x", "", "h", 8080, "/x"},
      {"://h/x", "", "h", 80, "/x"},
      {"h:/x", "", "h", 80, "/x"},     // an empty port is the default
      {"h:65617/", "", "h", 81, "/"},  // modulo 65536
      {"h:" + std::string(79, '9'), "", "h", 65535, "/"},
      {"h\\x", "", "h", 80, "\\x"},
      {"a-b_c.d", "", "a-b_c.d", 80, "/"},
      {"http://" + host79, "", host79, 80, "/"},
      {"h" + path256, "", "h", 80, path256},
      {"h/a?u=http://x", "Service is not http", "", 0, ""},  // "h/a?u=http" is the scheme
      {"ftp://h/x", "Service is not http", "", 0, ""},
      {std::string(80, 's') + "://h", "Service too long", "", 0, ""},
      {"http://" + host79 + "h", "Domain name too long", "", 0, ""},
      {"http://h!st/", "Bad character in domain name", "", 0, ""},
      {"h:" + std::string(80, '1'), "Port number too long", "", 0, ""},
      {"h" + path256 + "p", "File name too long", "", 0, ""},
  };
  for (const Case& c : cases) {
    WebUrl url;
    EXPECT_EQ(ParseWebUrl(c.url, &url), c.message) << c.url;
    // After a refusal only the message is checked, so callers can't rely on what the parts hold
    // then.
    if (!c.message.empty()) continue;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
  }
}

TEST(WebUrl, DottedQuads) {
  struct Case {
    const char* text;
    int yes;
    IPv4Address bytes;
  } cases[] = {
      {"127.0.0.1", 1, {127, 0, 0, 1}},
      {"1.2.3.", 1, {1, 2, 3, 0}},
      {"255.255.255.255", 1, {255, 255, 255, 255}},
      {"1..2.3", 0, {}},
      {"1.2.3.256", 0, {}},
      {"1.2.3", 0, {}},
      {"1.2.3.4.5", 0, {}},
      {".1.2.3", 0, {}},
      {"1.2.3.4x", 0, {}},
      {"localhost", 0, {}},
      {"", 0, {}},
      {"99999999999.1.1.1", 0, {}},
  };
  for (const Case& c : cases) {
    // No expected address contains a 9, so an accepted row passes only if all four bytes were
    // written, also the last 0 of "1.2.3.".
    IPv4Address got{9, 9, 9, 9};
    EXPECT_EQ(isanIP(c.text, &got), c.yes) << c.text;
    if (c.yes) { EXPECT_EQ(got, c.bytes) << c.text; }
  }
}

}  // namespace
