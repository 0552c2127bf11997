/*
 * Tests a link tag one character at a time and stops at the first it does not accept.
 */
#include "engine/link_tag.h"

#include "core/mystring.h"

int badtag(std::string_view path) {
  for (char c : path) {
    if (IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '.' || c == '/' || c == '_' || c == '-') continue;
    return 1;
  }
  return 0;
}
