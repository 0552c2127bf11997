#include "library/wordlist_compare.h"

#include <gtest/gtest.h>

#include "tests/library/value_notation.h"

namespace {

using Compare = Data* (*)(const Data*, const Data*);

struct Case {
  const char* op;
  Compare function;
  const char* a;
  const char* b;
  const char* expected;
};

}  // namespace

// How a text splits into words, seen through the exact word match of =& and =|.
TEST(WordLists, Words) {
  const Case cases[] = {
      {"=&", CmpAllEqual, "the cat's hat", "HAT THE cat's", "TRUE"},
      {"=&", CmpAllEqual, "'quoted' 'x", "quoted' X", "TRUE"},
      {"=|", CmpAnyEqual, "'quoted' 'x", "quoted", "FALSE"},  // the closing apostrophe is the word's
      {"=&", CmpAllEqual, "internationally 2nd", "INTERNAT 2nd", "TRUE"},
      {"=|", CmpAnyEqual, "internationally", "INTERNATI", "TRUE"},  // both cut to 8
      {"=&", CmpAllEqual, "caf\xe9-au lait", "lait au caf", "TRUE"},
      {"=|", CmpAnyEqual, "caf\xe9", "caf\xe9s", "TRUE"},  // a byte beyond ASCII ends a word
      {"=&", CmpAllEqual, " ,;' ", "", "TRUE"},            // no words: one empty word on each side
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(c.function, {c.a, c.b}), c.expected) << "'" << c.a << "' " << c.op << " '" << c.b << "'";
}

TEST(WordLists, Operators) {
  const Case cases[] = {
      {"~", CmpBegin, "Hello world", "hell", "TRUE"},
      {"~", CmpBegin, "Hello world", "world", "FALSE"},
      {"~", CmpBegin, "Hello", "", "TRUE"},
      {"~", CmpBegin, "", "", "TRUE"},
      {"~", CmpBegin, "He", "Hello", "FALSE"},
      {"~~", CmpAny, "Hello world", "O W", "TRUE"},
      {"~~", CmpAny, "Hello", "", "TRUE"},
      {"~~", CmpAny, "", "", "FALSE"},
      {"~~", CmpAny, "Hello", "xyz", "FALSE"},
      {"=&", CmpAllEqual, "international trade", "INTERNATIONALLY", "TRUE"},
      {"=&", CmpAllEqual, "apple banana cherry", "cherry APPLE", "TRUE"},
      {"=&", CmpAllEqual, "apple banana", "apple kiwi", "FALSE"},
      {"=&", CmpAllEqual, "apple", "", "FALSE"},
      {"=&", CmpAllEqual, "", "...", "TRUE"},
      {"=&", CmpAllEqual, "", "apple", "FALSE"},
      {"=|", CmpAnyEqual, "the cat's hat", "cat's", "TRUE"},
      {"=|", CmpAnyEqual, "the cat's hat", "cats", "FALSE"},
      {"=|", CmpAnyEqual, "apple banana", "kiwi Banana", "TRUE"},
      {"=|", CmpAnyEqual, "apple", "zebra", "FALSE"},
      {"=|", CmpAnyEqual, "", "", "TRUE"},
      {"=|", CmpAnyEqual, "apple", "", "FALSE"},
      {"~|", CmpAnyBegin, "apple banana", "ban", "TRUE"},
      {"~|", CmpAnyBegin, "apple banana", "nan", "FALSE"},
      {"~|", CmpAnyBegin, "apple banana", "zz ap", "TRUE"},
      {"~|", CmpAnyBegin, "apple", "", "TRUE"},
      {"~&", CmpAllBegin, "apple banana", "ap nan", "FALSE"},
      {"~&", CmpAllBegin, "apple banana", "ba ap", "TRUE"},
      {"~&", CmpAllBegin, "", "", "TRUE"},
      {"~&", CmpAllBegin, "apple", "applesauce", "FALSE"},
      {"~~&", CmpAllSubstring, "apple banana", "ap nan", "TRUE"},
      {"~~&", CmpAllSubstring, "apple banana", "ap kiwi", "FALSE"},
      {"~~&", CmpAllSubstring, "apple", "", "TRUE"},
      {"~~&", CmpAllSubstring, "", "", "FALSE"},
      {"~~|", CmpAnySubstring, "apple banana", "kiwi NAN", "TRUE"},
      {"~~|", CmpAnySubstring, "apple banana", "kiwi", "FALSE"},
      {"~~|", CmpAnySubstring, "x", "!!", "TRUE"},
      {"~~|", CmpAnySubstring, "internationally", "internationally", "TRUE"},
      {"=|", CmpAnyEqual, "{a,b}", "a", "FALSE"},
      {"~", CmpBegin, "a", "{a;b}", "FALSE"},
      {"~~&", CmpAllSubstring, "{a,b}", "a", "FALSE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(c.function, {c.a, c.b}), c.expected) << "'" << c.a << "' " << c.op << " '" << c.b << "'";
}
