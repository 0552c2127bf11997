#include "library/text_basic.h"

#include <gtest/gtest.h>

#include "core/memory.h"
#include "tests/library/value_notation.h"
#include "tests/support/expect_fatal.h"

namespace {

using Unary = Data* (*)(const Data*);
using Binary = Data* (*)(const Data*, const Data*);

struct UnaryCase {
  const char* name;
  Unary op;
  const char* text;
  const char* expected;
};

struct BinaryCase {
  const char* name;
  Binary op;
  const char* text;
  const char* arg;
  const char* expected;
};

}  // namespace

TEST(TextBasic, OneArgument) {
  const UnaryCase cases[] = {
      {"LENGTH", Length, "", "0"},
      {"LENGTH", Length, "abc", "3"},
      {"LENGTH", Length, "\xe9t\xe9", "3"},
      {"LENGTH", Length, "{a,b}", "ERROR"},
      {"REVERSE", Reverse, "abc", "cba"},
      {"REVERSE", Reverse, "", ""},
      {"LOWER", Lower, "AbC-9\xc9", "abc-9\xc9"},
      {"UPPER", Upper, "aBc_9\xe9", "ABC_9\xe9"},
      {"UPPER", Upper, "{a;b}", "ERROR"},
      {"TRIMLEFT", TrimLeft, " \t\r\nab c ", "ab c "},
      {"TRIMRIGHT", TrimRght, " ab c \t\r\n", " ab c"},
      {"TRIMRIGHT", TrimRght, "\xa0", "\xa0"},
      {"TRIM", Trim, "  a \t\tb  ", "a b"},
      {"TRIM", Trim, "a\tb", "a b"},
      {"TRIM", Trim, " \t \n ", ""},
      {"TRIM", Trim, "abc", "abc"},
      {"PROPER", Proper, "hello   WORLD", "Hello   World"},
      {"PROPER", Proper, "x", "X"},
      {"PROPER", Proper, "o'neil-smith jr", "O'neil-smith Jr"},
      {"PROPER", Proper, "a\tb\nc ", "A\tB\nC "},
      {"PROPER", Proper, "", ""},
      {"CLEAN", Clean, "a\tb", "ab"},
      {"CLEAN", Clean, "caf\xe9 \x7f!", "caf !"},
      {"CLEAN", Clean, "{a,b}", "ERROR"},
  };
  for (const UnaryCase& c : cases) EXPECT_EQ(Call(c.op, {c.text}), c.expected) << c.name << "('" << c.text << "')";
}

TEST(TextBasic, CountsAndOccurrences) {
  const BinaryCase cases[] = {
      {"REPEAT", RepText, "ab", "3", "ababab"},
      {"REPEAT", RepText, "ab", "0", ""},
      {"REPEAT", RepText, "", "1000000", ""},
      {"REPEAT", RepText, "ab", " 2 ", "abab"},
      {"REPEAT", RepText, "ab", "2.0", "abab"},
      {"REPEAT", RepText, "ab", "-1", "ERROR"},
      {"REPEAT", RepText, "ab", "1.5", "ERROR"},
      {"REPEAT", RepText, "ab", "12abc", "ERROR"},
      {"REPEAT", RepText, "ab", "20000000000000", "ERROR"},
      {"REPEAT", RepText, "ab", "3000000000", "ERROR"},
      {"REPEAT", RepText, "ab", "", "ERROR"},
      {"REPEAT", RepText, "{a,b}", "2", "ERROR"},
      {"REPEAT", RepText, "ab", "{1;2}", "ERROR"},
      {"LEFT", Left, "abc", "5", "abc"},
      {"LEFT", Left, "abc", "2", "ab"},
      {"LEFT", Left, "abc", "0", ""},
      {"LEFT", Left, "abc", "-1", "ERROR"},
      {"LEFT", Left, "abc", "2.5", "ERROR"},
      {"LEFT", Left, "abc", "1e20", "ERROR"},
      {"RIGHT", Right, "abc", "5", "abc"},
      {"RIGHT", Right, "abc", "2", "bc"},
      {"RIGHT", Right, "abc", "0", ""},
      {"RIGHT", Right, "abc", "x", "ERROR"},
      {"COUNTX", Matches, "Banana", "an", "2"},
      {"COUNTX", Matches, "Banana", "AN", "0"},
      {"COUNTX", Matches, "aaaa", "aa", "2"},
      {"COUNTX", Matches, "aaa", "aa", "1"},
      {"COUNTX", Matches, "", "a", "0"},
      {"COUNTX", Matches, "abc", "", "0"},
      {"COUNTX", Matches, "{a,a}", "a", "ERROR"},
      {"COUNT", AMatches, "Banana", "AN", "2"},
      {"COUNT", AMatches, "abc", "", "0"},
      {"COUNT", AMatches, "\xe9\xc9", "\xc9", "1"},
  };
  for (const BinaryCase& c : cases)
    EXPECT_EQ(Call(c.op, {c.text, c.arg}), c.expected) << c.name << "('" << c.text << "', '" << c.arg << "')";
}

TEST(TextBasicDeathTest, RepeatBeyondTheAllocationBoundEndsTheRun) {
  Value text = Make("abcdefgh");
  Value count = Make("2147483647");
  // 8 x 2147483647 bytes, computed in 64 bits: far beyond the bound, never wrapped around.
  EXPECT_FATAL(RepText(text.get(), count.get()), "Cannot malloc RepText (17179869177)");
  Value small = Make("ab");
  Value half_bound = Make(std::to_string(AllocationBound() / 2 + 1));
  EXPECT_FATAL(RepText(small.get(), half_bound.get()), "Cannot malloc RepText");
}
