/*
 * Provides ASCII case folding, comparison and search, printf-style formatting, and the conversion
 * of text for HTML and from URLs. Case is folded byte by byte, so lengths and offsets stay the
 * same. The case-insensitive searches build on EqualsIgnoreCase, and Fmt wraps VFmt. The functions
 * keep no state between calls; results are returned, except that unescape_url rewrites its
 * argument.
 */
#include "core/mystring.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::string GetUpperString(std::string_view string) {
  std::string out(string);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string GetLowerString(std::string_view string) {
  std::string out(string);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

int mystrcmp(std::string_view string1, std::string_view string2) {
  int r = string1.compare(string2);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int mystrcasecmp(std::string_view string1, std::string_view string2) {
  std::size_t n = std::min(string1.size(), string2.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes above 127 sort after ASCII even where char is signed.
    unsigned char a = static_cast<unsigned char>(AsciiUpper(string1[i]));
    unsigned char b = static_cast<unsigned char>(AsciiUpper(string2[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  // With no difference in the common part, the shorter string sorts first: "ab" before "ABC".
  if (string1.size() == string2.size()) return 0;
  return string1.size() < string2.size() ? -1 : 1;
}

bool EqualsIgnoreCase(std::string_view string1, std::string_view string2) {
  if (string1.size() != string2.size()) return false;
  for (std::size_t i = 0; i < string1.size(); ++i)
    if (AsciiUpper(string1[i]) != AsciiUpper(string2[i])) return false;
  return true;
}

// Returns an offset into string1, or npos. Empty text contains nothing, not even an empty string2,
// while an empty string2 is found at 0 in any other text.
std::size_t mycasestrstr(std::string_view string1, std::string_view string2) {
  if (string1.empty()) return std::string_view::npos;
  if (string2.empty()) return 0;
  if (string2.size() > string1.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + string2.size() <= string1.size(); ++i)
    if (EqualsIgnoreCase(string1.substr(i, string2.size()), string2)) return i;
  return std::string_view::npos;
}

bool SearchInList(std::string_view value, const std::vector<std::string>& list) {
  // An empty value is never found, even if the list has an empty item.
  if (value.empty()) return false;
  for (const auto& item : list)
    if (item == value) return true;
  return false;
}

bool SearchInListInsensitive(std::string_view value, const std::vector<std::string>& list) {
  if (value.empty()) return false;
  for (const auto& item : list)
    if (EqualsIgnoreCase(item, value)) return true;
  return false;
}

const char* ourGetenv(const char* name) { return std::getenv(name); }

std::string VFmt(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up a va_list, so the first pass works on a copy and args stays fresh for the
  // second.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One extra byte for the terminator vsnprintf writes; the last resize drops it again.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  return out;
}

std::string Fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFmt(format, args);
  va_end(args);
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void unescape_url(std::string& url) {
  // Masking with 0xdf folds lower case: 'f' becomes 70, less 55 is 15. "%2f" is then 2 * 16 + 15 =
  // 47, a slash.
  auto digit = [](char ch) { return ch >= 'A' ? ((ch & 0xdf) - 55) : (ch - 48); };
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // A '%' too near the end stays as it is: the escape would run past the text.
    if (url[i] == '%' && i + 2 < url.size()) {
      out += static_cast<char>(digit(url[i + 1]) * 16 + digit(url[i + 2]));
      // Moves past both digits, so decoded text is not decoded again: "%2541" becomes "%41".
      i += 2;
    } else {
      out += url[i];
    }
  }
  url = out;
}

int LineOfOffset(std::string_view text, std::size_t offset) {
  std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}
