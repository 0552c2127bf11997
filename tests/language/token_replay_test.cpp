// Kept lexemes are replayed only while the text still ends where it mattered to them.
#include <gtest/gtest.h>

#include "language/token_replay.h"

namespace {

TEST(TokenCache, ReplaysALexemeOnlyWhileWhatItSawIsThere) {
  struct Case {
    int probe, end;  // what the scan looked at, and the end it ran into (-1: none)
    int text_end;    // where the text ends at the lookup
    bool found;
  } cases[] = {
      {8, -1, 8, true},   // every character it looked at is there
      {8, -1, 20, true},  // more text behind changes nothing
      {8, -1, 7, false},  // a span that now ends inside what it looked at
      {8, 8, 8, true},    // it ran into the end, and the text ends there again
      {8, 8, 20, false},  // the text goes on now: the match might be longer
  };
  for (const Case& c : cases) {
    TokenCache cache;
    Lexeme lexeme;
    lexeme.start = 3;
    lexeme.len = 5;
    lexeme.probe = c.probe;
    lexeme.end = c.end;
    cache.Store(2, lexeme);
    Lexeme* got = cache.Find(2, c.text_end);
    EXPECT_EQ(got != nullptr, c.found) << c.probe << " " << c.end << " " << c.text_end;
    if (got) { EXPECT_EQ(got->start, 3); }
    EXPECT_EQ(cache.Find(3, c.text_end), nullptr);
  }
}

TEST(TokenCache, AStoreAtAKeptPositionReplacesIt) {
  TokenCache cache;
  Lexeme first;
  first.len = 1;
  first.probe = 4;
  cache.Store(100, first);
  Lexeme second = first;
  second.len = 2;
  cache.Store(100, second);
  ASSERT_NE(cache.Find(100, 4), nullptr);
  EXPECT_EQ(cache.Find(100, 4)->len, 2);
  EXPECT_EQ(cache.Find(99, 4), nullptr);
  EXPECT_EQ(cache.Find(-1, 4), nullptr);
}

}  // namespace
