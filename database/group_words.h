// The words of a group field: runs that start with a letter or digit and go on over letters,
// digits, apostrophes and asterisks, upper-cased, cut or blank-padded to 8 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kWordKeySize = 8;

// Appends the words of the text (any case) to *words.
void CollectWords(std::string_view text, std::vector<std::string>* words);
