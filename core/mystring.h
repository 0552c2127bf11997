// String helpers: ASCII character classes and case-insensitive comparison and search.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

inline bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiAlnum(unsigned char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The value of a hexadecimal digit of either case, or -1 for another character.
inline int AsciiHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string GetUpperString(std::string_view string);
std::string GetLowerString(std::string_view string);
int mystrcmp(std::string_view string1, std::string_view string2);
int mystrcasecmp(std::string_view string1, std::string_view string2);
bool EqualsIgnoreCase(std::string_view string1, std::string_view string2);
// The position; npos when not found.
std::size_t mycasestrstr(std::string_view string1, std::string_view string2);

bool SearchInList(std::string_view value, const std::vector<std::string>& list);
bool SearchInListInsensitive(std::string_view value, const std::vector<std::string>& list);

// The process environment's value, or nullptr.
const char* ourGetenv(const char* name);

// printf-style formatting into a std::string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFmt(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The line, counted from 1, that position `offset` of `text` is on.
int LineOfOffset(std::string_view text, std::size_t offset);

// Escapes & < > " for text written into HTML.
std::string HtmlEscape(std::string_view text);
// Every %XX in `url` becomes its byte; a '%' too near the end stays as it is.
void unescape_url(std::string& url);
