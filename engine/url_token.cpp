/*
 * Finds and takes apart session tokens made of three digit groups joined by dots.
 * locate_url_pattern scans a longer URL for such a token and answers where it ends; DecomposeToken
 * takes a path that ends in one and fills a SessionToken from its last segment. Neither calls the
 * other, and their limits differ: the scan accepts 8 to 25 digits in the last group and does not
 * limit the first two to nine-digit numbers, as DecomposeToken does.
 */
#include "engine/url_token.h"

#include "core/mystring.h"

namespace {

bool Digit(std::string_view s, std::size_t i) { return i < s.size() && IsAsciiDigit(static_cast<unsigned char>(s[i])); }

// Just after the first '/' or ':' at or after `from`, or npos.
std::size_t SkipToNextSegment(std::string_view s, std::size_t from) {
  // A separator that is the last character gives s.size(), where Digit is false and the next
  // search ends the scan.
  std::size_t at = s.find_first_of("/:", from);
  return at == std::string_view::npos ? at : at + 1;
}

}  // namespace

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsAsciiDigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// In "/12345.6.7812345678/x" the scan skips the '/', reads the three groups from index 1 and
// answers 19, the index of the second '/'.
int locate_url_pattern(std::string_view s) {
  std::size_t i = 0;
  while (true) {
    if (i > s.size()) return -1;
    if (!(Digit(s, i) && Digit(s, i + 1) && Digit(s, i + 2))) {
      std::size_t j = i;
      while (Digit(s, j)) ++j;
      i = SkipToNextSegment(s, j);
      if (i == std::string_view::npos) return -1;
      continue;
    }
    std::size_t j = i;
    while (Digit(s, j)) ++j;
    bool ok = j < s.size() && s[j] == '.';
    if (ok) {
      ++j;
      std::size_t k = j;
      while (Digit(s, j)) ++j;
      ok = j > k && j < s.size() && s[j] == '.';
    }
    if (!ok) {
      i = SkipToNextSegment(s, j);
      if (i == std::string_view::npos) return -1;
      continue;
    }
    ++j;
    int count = 0;
    // A 26th digit is left unread, so the end test below turns the run down.
    while (Digit(s, j) && count < 25) {
      ++j;
      ++count;
    }
    if (count < 8) {
      i = SkipToNextSegment(s, j);
      if (i == std::string_view::npos) return -1;
      continue;
    }
    if (j == s.size() || s[j] == '/' || s[j] == '?') return static_cast<int>(j);
    i = j;
  }
}

bool DecomposeToken(std::string p, SessionToken& token, std::string& error) {
  if (p.size() > 256) {
    error = "PATH_INFO is too long";
    return false;
  }
  if (!p.empty() && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  std::size_t page = p.find("p.a.g.e");
  // The 7 is the length of "p.a.g.e": "/p.a.g.eabc/..." has page 1 and slash 11, which gives
  // "abc".
  if (page != std::string::npos && slash != std::string::npos && slash > page + 7)
    token.explink = p.substr(page + 7, slash - page - 7);
  std::string segment = slash == std::string::npos ? p : p.substr(slash + 1);
  std::size_t dot1 = segment.find('.');
  std::size_t dot2 = dot1 == std::string::npos ? dot1 : segment.find('.', dot1 + 1);
  if (dot2 == std::string::npos || segment.find('.', dot2 + 1) != std::string::npos) {
    error = "Bad PATH_INFO";
    return false;
  }
  std::string first = segment.substr(0, dot1);
  std::string second = segment.substr(dot1 + 1, dot2 - dot1 - 1);
  std::string third = segment.substr(dot2 + 1);
  // Two digits for cachesubdir and at least one for uid.
  if (first.size() < 3) {
    error = "Missing Cachedir in PATH_INFO";
    return false;
  }
  token.cachesubdir = first.substr(0, 2);
  token.uid = first.substr(2);
  // Names that become paths are digits only (a session number of at most nine).
  if (!AllDigits(first) || token.uid.size() > 9 || !AllDigits(second) || second.size() > 9 || !AllDigits(third) ||
      third.size() < 8) {
    error = "Bad PATH_INFO";
    return false;
  }
  // Nine digits at most fit a 32-bit long, so stol cannot overflow here.
  token.sessionnumber = std::stol(second);
  // "7812345678" gives urlkey "12345678" and linkcode "78"; exactly eight digits leave linkcode
  // empty.
  token.urlkey = third.substr(third.size() - 8);
  token.linkcode = third.substr(0, third.size() - 8);
  return true;
}
