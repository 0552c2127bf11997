// Taking one field off a delimited line, and writing one field of a delimited line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The field that starts at line[begin] (its opening quote for ParseStringField): its start and
// length through field and fieldlen; returns where the next field starts (past the separator,
// or past the line's end).
std::size_t ParseStringField(std::string_view line, std::size_t begin, char check, std::size_t* field,
                             std::size_t* fieldlen, char quotechar);
std::size_t ParseField(std::string_view line, std::size_t begin, char check, std::size_t* field, std::size_t* fieldlen);

// The names of a list separated by commas and/or white space, upper-cased, empty ones skipped.
std::vector<std::string> SplitNameList(std::string_view list);

// Field fnum of a line (`last`: the line's last field): the delimiter before it unless it is the
// first, the bound character around it, escapes as the file format wants them. A '\0' character
// means none. Answers why the record reader would not give the field back, or null
// (AppendDelimitedCell).
const char* AppendDelimitedField(std::string& out, std::string_view fld, int fnum, char delimchar, char boundchar,
                                 char escapechar, bool last);
