/*
 * Cuts text into fixed-width keys in one pass, keeping text order and repeats.
 */
#include "database/group_words.h"

#include "core/mystring.h"

void CollectWords(std::string_view text, std::vector<std::string>* words) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsAsciiAlnum(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::string word;
    while (i < text.size() &&
           (IsAsciiAlnum(static_cast<unsigned char>(text[i])) || text[i] == '\'' || text[i] == '*')) {
      // Characters past the eighth are still consumed, so a long word gives one key, not two.
      if (word.size() < kWordKeySize) word += AsciiUpper(text[i]);
      ++i;
    }
    word.resize(kWordKeySize, ' ');
    words->push_back(word);
  }
}
