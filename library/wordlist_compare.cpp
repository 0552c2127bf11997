/*
 * Compares two texts, whole or word by word, and answers with a truth value. Compare turns tables
 * into false and hands the two texts to a test. The equal and begin operators sort the words of
 * both sides and walk the lists together, while the substring operators look for each word of the
 * second text anywhere in the first.
 */
#include "library/wordlist_compare.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "library/comparators.h"
#include "library/table_text.h"

namespace {

constexpr std::size_t kWordLength = 8;

// Holds for bytes inside a word; Words starts one only at a letter or digit, so "'tis" yields
// "TIS".
bool IsWordByte(char c) { return IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '\''; }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsAsciiAlnum(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && IsWordByte(text[i])) ++i;
    // Only the stored word is cut, as `i` has already passed the whole run: "programming" gives
    // "PROGRAMM" and no second word "ING".
    words.push_back(GetUpperString(text.substr(start, std::min(i - start, kWordLength))));
  }
  return words;
}

// The sorted word list of a text; a text without words is one empty entry.
std::vector<std::string> SortedWords(std::string_view text) {
  std::vector<std::string> words = Words(text);
  if (words.empty()) words.emplace_back();
  // The walk in WalkWords relies on this order agreeing with mystrcmp.
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return StringLessThan(a, b) != 0; });
  return words;
}

enum class Need { kAll, kAny };

// Walks both sorted lists together; with `prefix`, a word of a matches a word w of b when it
// begins with w.
bool WalkWords(std::string_view a, std::string_view b, Need need, bool prefix) {
  std::vector<std::string> left = SortedWords(a);
  std::vector<std::string> right = SortedWords(b);
  std::size_t at = 0;
  for (const std::string& word : right) {
    bool found = false;
    while (at < left.size()) {
      std::string_view candidate = left[at];
      if (prefix) candidate = candidate.substr(0, word.size());
      int order = mystrcmp(word, candidate);
      // A left word below the current word cannot match later ones either, since they sort no
      // lower, so it is passed for good.
      if (order > 0) {
        ++at;
        continue;
      }
      // `at` stays on a matched word, so one word of a can serve several of b: BEEF is matched by
      // both BE and BEE.
      found = order == 0;
      break;
    }
    if (need == Need::kAll && !found) return false;
    if (need == Need::kAny && found) return true;
    // Only Need::kAny gets this far with the left list used up; no later word can match.
    if (at == left.size()) return false;
  }
  return need == Need::kAll;
}

// The first text is not split, so a word may be found in the middle of a longer one.
bool SearchWords(std::string_view a, std::string_view b, Need need) {
  std::string text = GetUpperString(a);
  std::vector<std::string> words = Words(b);
  if (words.empty()) words.emplace_back();
  for (const std::string& word : words) {
    // An empty first text fails even for the empty word, which any other text contains.
    bool found = !text.empty() && text.find(word) != std::string::npos;
    if (need == Need::kAll && !found) return false;
    if (need == Need::kAny && found) return true;
  }
  return need == Need::kAll;
}

template <typename Test>
Data* Compare(const Data* input1, const Data* input2, Test test) {
  if (DataIsTable(input1) || DataIsTable(input2)) return DataCreateFalse();
  return DataCreateBool(test(std::string_view(input1->first()), std::string_view(input2->first())));
}

}  // namespace

Data* CmpBegin(const Data* input1, const Data* input2) {
  return Compare(input1, input2, [](std::string_view a, std::string_view b) {
    return StringFirstMatch(TextArg::Present(a), TextArg::Present(b)) != 0;
  });
}

// Looks for b as a whole, blanks and punctuation included, not for its words.
Data* CmpAny(const Data* input1, const Data* input2) {
  return Compare(input1, input2, [](std::string_view a, std::string_view b) {
    return !a.empty() && mycasestrstr(a, b) != std::string_view::npos;
  });
}

Data* CmpAllEqual(const Data* input1, const Data* input2) {
  return Compare(input1, input2,
                 [](std::string_view a, std::string_view b) { return WalkWords(a, b, Need::kAll, false); });
}

Data* CmpAnyEqual(const Data* input1, const Data* input2) {
  return Compare(input1, input2,
                 [](std::string_view a, std::string_view b) { return WalkWords(a, b, Need::kAny, false); });
}

// If b has no words, its empty word begins any word, so the result is true.
Data* CmpAllBegin(const Data* input1, const Data* input2) {
  return Compare(input1, input2,
                 [](std::string_view a, std::string_view b) { return WalkWords(a, b, Need::kAll, true); });
}

Data* CmpAnyBegin(const Data* input1, const Data* input2) {
  return Compare(input1, input2,
                 [](std::string_view a, std::string_view b) { return WalkWords(a, b, Need::kAny, true); });
}

Data* CmpAllSubstring(const Data* input1, const Data* input2) {
  return Compare(input1, input2, [](std::string_view a, std::string_view b) { return SearchWords(a, b, Need::kAll); });
}

Data* CmpAnySubstring(const Data* input1, const Data* input2) {
  return Compare(input1, input2, [](std::string_view a, std::string_view b) { return SearchWords(a, b, Need::kAny); });
}
