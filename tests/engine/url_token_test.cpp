/*
 * Checks how a session token, three groups of digits joined by dots, is found in a URL path and
 * taken apart. locate_url_pattern reports where the token ends, or -1 without one; DecomposeToken
 * fills a SessionToken, or returns false and leaves a message in error.
 */
#include "engine/url_token.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlToken, LocatesTheTokenWhereverItStands) {
  struct Case {
    const char* path;
    // One past the last digit of the token: a slash, 7 digits, a dot, 1 digit, a dot and 16 digits
    // make 27, and /shop in front moves it to 32.
    int end;
  } cases[] = {
      {"/0012345.3.1234567812345678", 27},
      {"/shop/0012345.3.1234567812345678/push/a.gif", 32},
      {"/0012345.3.1234567812345678?x", 27},
      {"/west:0012345.3.1234567812345678", 32},
      {"/0012345.3.1234567", -1},                     // seven digits in the third group
      {"/0012345.3.12345678901234567890123456", -1},  // 26 digits
      {"/0012345.3.1234567890123456789012345", 36},   // 25 digits still are
      {"/index.html", -1},
      {"/12.3.12345678", -1},  // fewer than three leading digits
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(locate_url_pattern(c.path), c.end) << c.path;
}

TEST(UrlToken, DecomposesSessionPageViewCodeAndKey) {
  SessionToken t;
  std::string error;
  ASSERT_TRUE(DecomposeToken("/shop/0012345.3.1234567887654321", t, error)) << error;
  // The first two digits of 0012345 become the cache directory and the rest the uid; the final
  // sixteen digits split into two halves of eight.
  EXPECT_EQ(t.cachesubdir, "00");
  EXPECT_EQ(t.uid, "12345");
  EXPECT_EQ(t.sessionnumber, 3);
  EXPECT_EQ(t.linkcode, "12345678");
  EXPECT_EQ(t.urlkey, "87654321");
  SessionToken tagged;
  ASSERT_TRUE(DecomposeToken("/p.a.g.e/shop/cart.html/0012345.3.1234567887654321", tagged, error));
  EXPECT_EQ(tagged.explink, "/shop/cart.html");
}

TEST(UrlToken, RefusesBadTokens) {
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {"/0012345.3", "Bad PATH_INFO"},
      {"/00.3.1234567887654321", "Missing Cachedir in PATH_INFO"},
      {"/00123456789012.3.1234567887654321", "Bad PATH_INFO"},  // a session number of ten digits
      {"/" + std::string(300, '1'), "PATH_INFO is too long"},
  };
  for (const auto& c : cases) {
    SessionToken t;
    std::string error;
    EXPECT_FALSE(DecomposeToken(c.path, t, error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

}  // namespace
