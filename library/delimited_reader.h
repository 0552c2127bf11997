// The record reader of delimited text files: separator, bound and escape characters.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct Errors;

// Stands for "no such character" in a delimiter set; it equals no byte.
constexpr int kNoChar = 256;

struct Delimiters {
  int separator = ',';
  int bound = kNoChar;
  int escape = '^';
};

// The TS= text of a read: separator, bound, escape (see the reader's rules).
Delimiters ReadDelimiters(std::string_view spec);

// An open file as the reader sees it: character 26 ends it for good, and in text mode a CR
// before LF is dropped (files made on Windows).
class RecordSource {
 public:
  RecordSource(std::FILE* file, bool text_mode) : file_(file), text_mode_(text_mode) {}
  int Get();  // a byte, or EOF
  void Unget(int c);

 private:
  int RawGet();
  std::FILE* file_;
  bool text_mode_;
  bool ended_ = false;
  int lookahead_ = kNoChar;
  std::vector<int> pushed_;
};

// Reads one record into `in_field` (one entry per field). True with the record; false at the end
// of the file or on an error, whose message is then in errors (the caller empties it first).
// `tempmax` bounds a field's length, `max_fields` the number of fields; `linenum` is shown in
// messages.
bool fgetline(Errors& errors, RecordSource& infile, std::size_t tempmax, int linenum,
              std::vector<std::string>& in_field, int delimchar, int boundchar, int escapechar, std::size_t max_fields);
