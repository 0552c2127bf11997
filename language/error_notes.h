// What a syntax or block-structure error adds about the code before its point, in a note after
// the message: a built-in called with arguments none of its forms takes, or a word that narrowly
// misses a structural keyword. Asked only once an error is met.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Parse;

// How far back before an error point the "(" of a call is looked for.
constexpr std::size_t kCallCodeSize = 300;

// Up to `max` characters of the code before the error point (empty outside a code block).
std::string CodeBeforeError(std::size_t max);
// The call forms of the built-in `word`, as the built-in reference writes them ("ROUND(value)",
// several joined with "or"); empty when it has none.
std::string CallForms(std::string_view word);
// Whether `word` is a built-in with call forms but none without parentheses (ITEMS, ROW).
bool NeedsParentheses(std::string_view word);
// "ROUND is called as ROUND(value)" when the innermost call left open in `code` is a built-in
// that takes no form with the arguments it has been given; empty otherwise.
std::string CallFormsNote(std::string_view code);
// "ELSEIF is not a keyword, ELIF is" for the last word of `code` that the scanner did not know
// and that narrowly misses a keyword going on with or closing a block; empty when none does.
std::string NearMissNote(std::string_view code);
// The near-miss note of the code before a block-structure error.
std::string StructureErrorNote();
// "loop calls itself 40 deep without returning" for the innermost function open more than once
// in the calls that filled the parser's stack; empty when none is.
std::string DeepCallsNote(const Parse& parse);
