/*
 * Converts between characters and decimal codes and encodes text for a form, working on single
 * bytes, not on multi-byte characters.
 */
#include "files/system_values_text.h"

#include <algorithm>
#include <string>

#include "core/data.h"
#include "core/mystring.h"

Data* do_ascii(Data* arg1) {
  const std::string& text = arg1->first();
  if (text.empty()) return DataCreateError();
  // A decimal integer as atol reads it; anything past 255 is out of range anyway.
  std::size_t k = 0;
  while (k < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[k]))) ++k;
  bool negative = k < text.size() && text[k] == '-';
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
  // The cap of 1000 prevents overflow and stays out of range: "2560" runs 2, 25, 256, 1000 and
  // ends as code 1. Reading stops at the first non-digit, so "65x" gives "A" and "abc" code 1.
  long code = 0;
  for (; k < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[k])); ++k)
    code = std::min(1000L, code * 10 + (text[k] - '0'));
  if (negative || code < 1 || code > 255) code = 1;
  return DataCreateString(std::string(1, static_cast<char>(code)));
}

Data* do_getascii(Data* arg1) {
  const std::string& text = arg1->first();
  if (text.size() != 1) return DataCreateError();
  return DataCreateString(std::to_string(static_cast<unsigned char>(text[0])));
}

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // A plain char may be negative, which would break the table index below.
    auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlnum(byte)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half first: a slash is byte 47, 2 * 16 + 15, and becomes %2F.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

Data* do_postprep(Data* arg1) { return DataCreateString(FormEncode(arg1->first())); }
