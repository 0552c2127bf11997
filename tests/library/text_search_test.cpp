#include "library/text_search.h"

#include <gtest/gtest.h>

#include "tests/library/case_table.h"

namespace {

// The two-argument LOCATE forms pass a count of 1.
Data* Locatex(const Data* t, const Data* f) { return FindStr(t, f, 1); }
Data* Locate(const Data* t, const Data* f) { return AFindStr(t, f, 1); }
Data* Locatexr(const Data* t, const Data* f) { return FindStrR(t, f, 1); }
Data* Locater(const Data* t, const Data* f) { return AFindStrR(t, f, 1); }

}  // namespace

TEST(TextSearch, Locate) {
  ExpectAll({
      {ROW(Locatex, {"Hello", "l"}), "3"},
      {ROW(Locate, {"Hello", "L"}), "3"},
      {ROW(Locatex, {"Hello", "L"}), "0"},
      {ROW(Locatex, {"abcabc", "bc"}), "2"},
      {ROW(FindStr3, {"abcabc", "bc", "2"}), "5"},
      {ROW(FindStr3, {"abcabc", "bc", "1"}), "2"},
      {ROW(FindStr3, {"aaaa", "aa", "2"}), "3"},
      {ROW(FindStr3, {"aaaa", "aa", "3"}), "0"},
      {ROW(AFindStr3, {"xAxa", "a", "2"}), "4"},
      {ROW(FindStr3, {"xAxa", "a", "2"}), "0"},
      {ROW(Locate, {"abc", ""}), "0"},
      {ROW(Locate, {"", "a"}), "0"},
      {ROW(Locatexr, {"abcabc", "bc"}), "5"},
      {ROW(FindStrR3, {"abcabc", "bc", "2"}), "2"},
      {ROW(FindStrR3, {"abcabc", "bc", "3"}), "0"},
      {ROW(FindStrR3, {"aaa", "aa", "1"}), "2"},
      {ROW(Locater, {"aBcAbC", "bc"}), "5"},
      {ROW(Locatexr, {"aBcAbC", "bc"}), "0"},
      {ROW(AFindStrR3, {"aBcAbC", "BC", "2"}), "2"},
      {ROW(Locatexr, {"abc", ""}), "0"},
  });
}

TEST(TextSearch, LocateCountsAreChecked) {
  ExpectAll({
      {ROW(AFindStr3, {"abc", "b", "0"}), "ERROR"},
      {ROW(AFindStr3, {"abc", "b", "-2"}), "ERROR"},
      {ROW(AFindStr3, {"abc", "b", "1.5"}), "ERROR"},
      {ROW(AFindStr3, {"abc", "b", ""}), "ERROR"},
      {ROW(FindStr3, {"abc", "b", "20000000000000"}), "ERROR"},
      {ROW(FindStr3, {"abc", "b", "3000000000"}), "ERROR"},
      {ROW(FindStrR3, {"abc", "b", kTable}), "ERROR"},
      {ROW(FindStr3, {kTable, "b", "1"}), "ERROR"},
      {ROW(Locate, {"abc", kTable}), "ERROR"},
      {ROW(FindStr3, {"abc", "b", "2147483647"}), "0"},
  });
}

TEST(TextSearch, Positions) {
  ExpectAll({
      {ROW(Cut2, {"abcdef", "2", "3"}), "adef"},
      {ROW(Cut2, {"abcdef", "5", "99"}), "abcd"},
      {ROW(Cut2, {"abcdef", "4", "2"}), "abcdef"},
      {ROW(Cut2, {"abcdef", "7", "9"}), "abcdef"},
      {ROW(Cut2, {"abcdef", "6", "6"}), "abcde"},
      {ROW(Cut2, {"abcdef", "0", "2"}), "ERROR"},
      {ROW(Cut2, {"abcdef", "2", "0"}), "ERROR"},
      {ROW(Cut2, {"abcdef", "1.5", "2"}), "ERROR"},
      {ROW(Cut2, {"abcdef", "1", "3000000000"}), "ERROR"},
      {ROW(Cut2, {"", "1", "2"}), ""},
      {ROW(Cut2, {"", "0", "2"}), "ERROR"},
      {ROW(Cut2, {kTable, "1", "2"}), "ERROR"},
      {ROW(Mid, {"abcdef", "2", "3"}), "bc"},
      {ROW(Mid, {"abcdef", "5", "99"}), "ef"},
      {ROW(Mid, {"abcdef", "4", "2"}), ""},
      {ROW(Mid, {"abcdef", "7", "9"}), ""},
      {ROW(Mid, {"abcdef", "x", "9"}), "ERROR"},
      {ROW(Mid, {"abcdef", "1", kTable}), "ERROR"},
      {ROW(Replace2, {"abcdef", "2", "3", "XY"}), "aXYdef"},
      {ROW(Replace2, {"abc", "3", "2", "X"}), "abc"},
      {ROW(Replace2, {"abc", "3", "9", "X"}), "abX"},
      {ROW(Replace2, {"abc", "4", "9", "X"}), "abc"},
      {ROW(Replace2, {"", "1", "1", "X"}), ""},
      {ROW(Replace2, {"abc", "1", "1", kTable}), "1bc"},
      {ROW(Paste, {"abc", "0", "X"}), "Xabc"},
      {ROW(Paste, {"abc", "1", "X"}), "aXbc"},
      {ROW(Paste, {"abc", "9", "X"}), "abcX"},
      {ROW(Paste, {"", "3", "X"}), "X"},
      {ROW(Paste, {"abc", "-1", "X"}), "ERROR"},
      {ROW(Paste, {"abc", "0.5", "X"}), "ERROR"},
      {ROW(Paste, {"abc", "1", kTable}), "ERROR"},
  });
}

TEST(TextSearch, FirstOccurrence) {
  ExpectAll({
      {ROW(ACut1, {"Hello World", "WORLD"}), "Hello "},
      {ROW(Cut1, {"Hello World", "WORLD"}), "Hello World"},
      {ROW(Cut1, {"abcb", "b"}), "acb"},
      {ROW(Cut1, {"abc", ""}), "abc"},
      {ROW(Cut1, {"", "a"}), ""},
      {ROW(Cut1, {"abc", kTable}), "ERROR"},
      {ROW(AReplac1, {"One TWO three", "two", "2"}), "One 2 three"},
      {ROW(Replace1, {"One TWO three", "two", "2"}), "One TWO three"},
      {ROW(Replace1, {"aXa", "a", "b"}), "bXa"},
      {ROW(Replace1, {"", "", "new"}), "new"},
      {ROW(Replace1, {"", "a", "new"}), ""},
      {ROW(Replace1, {"abc", "", "new"}), "abc"},
      {ROW(Replace1, {"abc", "b", ""}), "ac"},
      {ROW(Replace1, {"abc", "b", kTable}), "ERROR"},
      {ROW(PastBf, {"abcb", "b", "-"}), "a-bcb"},
      {ROW(PastAf, {"abcb", "b", "-"}), "ab-cb"},
      {ROW(APastBf, {"aBc", "b", "-"}), "a-Bc"},
      {ROW(APastAf, {"aBc", "b", "-"}), "aB-c"},
      {ROW(PastBf, {"aBc", "b", "-"}), "aBc"},
      {ROW(PastBf, {"abc", "b", ""}), "abc"},
      {ROW(PastBf, {"", "", "new"}), "new"},
      {ROW(PastAf, {"abc", "", "new"}), "abc"},
      {ROW(PastAf, {"", "b", "new"}), ""},
      {ROW(ChopLeft, {"name=value", "="}), "=value"},
      {ROW(ChopRght, {"name=value", "="}), "name="},
      {ROW(AChopLft, {"nameXvalue", "x"}), "Xvalue"},
      {ROW(AChpRght, {"nameXvalue", "x"}), "nameX"},
      {ROW(ChopLeft, {"nameXvalue", "x"}), "nameXvalue"},
      {ROW(ChopRght, {"abc", ""}), "abc"},
      {ROW(ChopRght, {"", "a"}), ""},
      {ROW(ChopLeft, {kTable, "a"}), "ERROR"},
  });
}

TEST(TextSearch, EveryOccurrence) {
  ExpectAll({
      {ROW(AReplacA, {"aXbxc", "x", "-"}), "a-b-c"},
      {ROW(ReplaceA, {"aXbxc", "x", "-"}), "aXb-c"},
      {ROW(ReplaceA, {"", "", "new"}), "new"},
      {ROW(ReplaceA, {"", "x", "new"}), ""},
      {ROW(ReplaceA, {"abc", "", "new"}), "abc"},
      {ROW(ReplaceA, {"aaaa", "aa", "b"}), "bb"},
      {ROW(ReplaceA, {"aaa", "a", "aa"}), "aaaaaa"},
      {ROW(ReplaceA, {"abab", "ab", ""}), ""},
      {ROW(CutAll, {"aXbxc", "x"}), "aXbc"},
      {ROW(ACutAll, {"aXbxc", "x"}), "abc"},
      {ROW(CutAll, {"aaa", "aa"}), "a"},
      {ROW(CutAll, {"abc", ""}), "abc"},
      {ROW(CutAll, {"", ""}), ""},
      {ROW(PastBAll, {"a,b,c", ",", " "}), "a ,b ,c"},
      {ROW(PastAAll, {"a,b,c", ",", " "}), "a, b, c"},
      {ROW(APastBAl, {"xAyaz", "a", "["}), "x[Ay[az"},
      {ROW(APastAAl, {"xAyaz", "a", "]"}), "xA]ya]z"},
      {ROW(PastAAll, {"aa", "a", "a"}), "aaaa"},
      {ROW(PastBAll, {"abc", "", "-"}), "abc"},
      {ROW(PastBAll, {"", "", "-"}), "-"},
      {ROW(PastAAll, {"abc", "b", ""}), "abc"},
      {ROW(AReplacA, {"abc", kTable, "x"}), "ERROR"},
      {ROW(CutAll, {kTable, "x"}), "ERROR"},
  });
}

// Bytes 128 to 255 are no letters: they keep their case and match only themselves.
TEST(TextSearch, HighBytesAreNotFolded) {
  ExpectAll({
      {ROW(Locate, {"a\xe9\xc9", "\xc9"}), "3"},
      {ROW(AReplacA, {"\xe9x\xe9X", "\xe9x", "-"}), "--"},
  });
}
