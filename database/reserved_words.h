// The page language's reserved words, and the predicates ISTAG, ISNAME and ISMOD10.
#pragma once

#include <string_view>

struct Data;

// 1 when the text, upper-cased, is a reserved word.
int check_reserved_words(std::string_view instr);
// A letter first, then letters, digits, '.' or '_'.
bool IsValidFieldStyleName(std::string_view text);

Data* do_istag(const Data* line1);
Data* do_isname(const Data* line1);
Data* do_ismod10(const Data* line1);
