// Number texts, the 1e13 magnitude limit, and arithmetic that refuses results beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Magnitude limit of every number the library computes with.
constexpr double kNumberLimit = 1e13;

// Parse codes of ParseNumberWithErrorCheck.
constexpr int kParseOk = 0;
constexpr int kParseTooBig = 2;

// 1 when `check` is a number text: blanks, an optional '-', digits with an optional '.' and
// optional digits (or '.' and digits), blanks. No '+', no exponent, no separators.
int IsLegalNumber(std::string_view check);

// Reads a number text whose syntax the caller has tested with IsLegalNumber.
// 0 with the value stored; 2 when the whole part exceeds 1e13 or 1e13 has a fraction.
// `inputstring` null means an absent text (2).
int ParseNumberWithErrorCheck(double* returnvalue, std::string_view inputstring);
int ParseNumberWithErrorCheck(double* returnvalue, const char* inputstring);

// IsLegalNumber and ParseNumberWithErrorCheck in one: -1 when `text` is no number text, else the
// parse code, with the value stored on 0.
int ReadNumberText(std::string_view text, double* value);

// The usual case of ReadNumberText, read in one pass: true with the value stored for a plain
// whole number text ('-' and up to 13 digits, none reaching the limit).
inline bool ReadPlainWholeNumber(std::string_view text, double* value) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= i || text.size() - i > 13) return false;
  std::int64_t whole = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    unsigned digit = static_cast<unsigned char>(text[k]) - static_cast<unsigned>('0');
    if (digit > 9) return false;
    whole = whole * 10 + digit;
  }
  double number = static_cast<double>(whole);
  *value = i ? -number : number;
  return true;
}

// ReadNumberText of a text ReadPlainWholeNumber does not take.
int ReadOtherNumberText(std::string_view text, double* value);

// 1 for a whole number within the 32-bit signed range.
int IsLongTest(double test);

// 0 with the result stored; 1 on overflow beyond 1e13, nothing stored.
int AddWithErrorCheck(double* returnvalue, double arg1, double arg2);
int SubtractWithErrorCheck(double* returnvalue, double arg1, double arg2);
int MultiplyWithErrorCheck(double* returnvalue, double arg1, double arg2);
int DivideWithErrorCheck(double* returnvalue, double arg1, double arg2);
