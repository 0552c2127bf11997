/*
 * Cuts single fields out of a delimited line and appends single fields to one. Both parsers answer
 * the index where the next field starts, so calls chain: an answer equal to the line's size means
 * one more, empty field after a final separator, and a larger one means the line is used up.
 */
#include "database/delimited_fields.h"

#include "core/mystring.h"
#include "library/delimited_reader.h"
#include "library/delimited_writer.h"

std::size_t ParseStringField(std::string_view line, std::size_t begin, char check, std::size_t* field,
                             std::size_t* fieldlen, char quotechar) {
  std::size_t start = begin + 1;
  *field = start;
  for (std::size_t i = start; i < line.size(); ++i) {
    if (line[i] != quotechar) continue;
    // The separator is tested before white space, so a tab separator ends the skip. A quote not
    // followed by a separator or the line's end belongs to the text: "a"b",c gives a"b and answers
    // 6, the index of c.
    std::size_t j = i + 1;
    while (j < line.size() && line[j] != check && IsAsciiSpace(static_cast<unsigned char>(line[j]))) ++j;
    if (j >= line.size() || line[j] == check) {
      *fieldlen = i - start;
      return j + 1;
    }
  }
  *fieldlen = line.size() > start ? line.size() - start : 0;
  return line.size() + 1;
}

std::size_t ParseField(std::string_view line, std::size_t begin, char check, std::size_t* field,
                       std::size_t* fieldlen) {
  *field = begin;
  std::size_t end = line.find(check, begin);
  if (end == std::string_view::npos) end = line.size();
  *fieldlen = end > begin ? end - begin : 0;
  return end + 1;
}

std::vector<std::string> SplitNameList(std::string_view list) {
  std::vector<std::string> names;
  std::size_t i = 0;
  auto separator = [&](char c) { return c == ',' || IsAsciiSpace(static_cast<unsigned char>(c)); };
  // Room for every name at once: a search's field list is split on every call.
  std::size_t starts = 0;
  // A name starts at a non-separator that is first or follows a separator.
  for (std::size_t k = 0; k < list.size(); ++k) starts += !separator(list[k]) && (k == 0 || separator(list[k - 1]));
  names.reserve(starts);
  while (i < list.size()) {
    while (i < list.size() && separator(list[i])) ++i;
    std::size_t b = i;
    while (i < list.size() && !separator(list[i])) ++i;
    if (i > b) names.push_back(GetUpperString(list.substr(b, i - b)));
  }
  return names;
}

const char* AppendDelimitedField(std::string& out, std::string_view fld, int fnum, char delimchar, char boundchar,
                                 char escapechar, bool last) {
  if (fnum != 0) out += delimchar;
  // The cast through unsigned char keeps bytes above 127 from becoming negative ints.
  auto either = [](char c) { return c ? static_cast<int>(static_cast<unsigned char>(c)) : kNoChar; };
  const Delimiters d{static_cast<unsigned char>(delimchar), either(boundchar), either(escapechar)};
  return AppendDelimitedCell(out, fld, d, fnum == 0 && last, last);
}
