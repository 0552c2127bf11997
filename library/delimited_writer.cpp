#include "library/delimited_writer.h"

#include <sys/stat.h>

#include "core/data.h"
#include "core/errors.h"
#include "core/guarded_file.h"
#include "library/delimited_reader.h"
#include "library/file_status.h"
#include "platform/files.h"

namespace {

bool IsTable(const Data* value) { return value->rows > 1 || value->cols > 1; }

// The separator, bound and escape of a write; false when the value is written verbatim.
bool WriteDelimiters(const Data* value, const char* dlmin, Delimiters* d) {
  std::string_view spec = dlmin ? dlmin : "";
  if (spec.empty()) {
    if (!IsTable(value)) return false;
    *d = Delimiters{',', '"', '^'};
    return true;
  }
  auto at = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(spec[i])); };
  d->separator = at(0) == ' ' ? ',' : at(0);
  d->bound = d->separator == ',' ? '"' : kNoChar;
  if (spec.size() > 1) d->bound = at(1) == ' ' ? kNoChar : at(1);
  d->escape = spec.size() > 2 ? at(2) : '^';
  if (d->escape == d->separator || d->escape == d->bound || d->escape == ' ') d->escape = kNoChar;
  return true;
}

// Whether the reader takes a bound character with `rest` after it as the field's end: the
// separator right after it, or a line end after blanks. Before anything else it is text.
bool BoundEndsField(std::string_view rest, int separator) {
  if (!rest.empty() && static_cast<unsigned char>(rest[0]) == separator) return true;
  std::size_t at = 0;
  while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t') && static_cast<unsigned char>(rest[at]) != separator)
    ++at;
  return at < rest.size() && (rest[at] == '\r' || rest[at] == '\n');
}

}  // namespace

const char* AppendDelimitedCell(std::string& out, std::string_view cell, const Delimiters& d, bool only_field,
                                bool ends_record) {
  const bool bound = d.bound != kNoChar;
  const char* refused = nullptr;
  if (bound) out += static_cast<char>(d.bound);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const int c = static_cast<unsigned char>(cell[i]);
    // The reader turns a carriage return and a line feed after it into one line feed, and with
    // separator "," and no bound a field that starts with a double quote is a quoted one.
    const bool after_cr = i > 0 && cell[i - 1] == '\r';
    const bool escaped = bound ? (c == d.bound || c == d.escape || (c == '\n' && after_cr))
                               : (c == d.separator || c == '\r' || c == '\n' || c == d.escape ||
                                  (i == 0 && c == '"' && d.separator == ','));
    if (c == 26) refused = "holds the byte 26, which ends the file for its reader";
    if (escaped && d.escape != kNoChar) out += static_cast<char>(d.escape);
    else if (escaped && (!bound || c != d.bound || BoundEndsField(cell.substr(i + 1), d.separator)) && !refused)
      refused = "holds a byte that needs the escape, and there is none";
    out += cell[i];
  }
  if (bound) out += static_cast<char>(d.bound);
  if (!bound && ends_record && !cell.empty() && cell.back() == '\r' && !refused)
    refused = "ends its record with a carriage return, which its reader takes with the line feed after it";
  if (!bound && only_field && cell.empty() && !refused) refused = "makes an empty line, which its reader skips";
  return refused;
}

std::string DelimitedText(const Data* value, const char* dlmin, std::string* refused) {
  Delimiters d;
  if (!WriteDelimiters(value, dlmin, &d)) return value->first();
  std::string out;
  for (int r = 0; r < value->rows; ++r)
    for (int c = 0; c < value->cols; ++c) {
      // An empty line is skipped: a table of one such row reads back as the empty text it is.
      const bool only_field = value->cols == 1 && value->rows > 1;
      const char* why = AppendDelimitedCell(out, value->cell(c, r), d, only_field, c + 1 == value->cols);
      if (why && refused && refused->empty()) *refused = Fmt("The cell at column %d, row %d %s", c + 1, r + 1, why);
      if (c + 1 < value->cols) out += static_cast<char>(d.separator);
      else out += '\n';
    }
  return out;
}

namespace {

bool WriteText(const std::string& path, const std::string& text, bool append) {
  // A file replaced keeps who may read it: the staff password's stays its owner's.
  struct stat old {};
  if (!append) return WriteFileReplacing(path, text, ::stat(path.c_str(), &old) == 0 ? old.st_mode & 0777 : 0644);
  GuardedFile file = myfopen(path, "ab");
  if (!file) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return myfclose(file) == 0 && written;
}

}  // namespace

bool ReadableDelimitedText(Variables& vars, Errors& errors, const Data* value, const char* dlmin, std::string* text) {
  std::string refused;
  *text = DelimitedText(value, dlmin, &refused);
  if (refused.empty()) return true;
  // What the TS= reader could not give back is not written: the old file stays.
  SetFileStatus(vars, false);
  SetErrmsg(errors, refused);
  yyerror1();
  return false;
}

bool WriteValueToFile(const std::string& path, const Data* value, const char* dlmin, bool append) {
  return WriteText(path, DelimitedText(value, dlmin, nullptr), append);
}

bool PutOrAppFile(Variables& vars, Errors& errors, std::string_view file_name, const Data* value, const char* dlmin,
                  int append) {
  SetFileStatus(vars, true);
  std::string name(file_name);
  if (!CheckOKFilename(name)) {
    SetFileStatus(vars, false);
    er_NoInputFile(errors, "");
    yyerror1();
    return false;
  }
  std::string text;
  if (!ReadableDelimitedText(vars, errors, value, dlmin, &text)) return false;
  if (!WriteText(name, text, append != 0)) {
    SetFileStatus(vars, false);
    er_NoInputFile(errors, name);
    yyerror1();
    return false;
  }
  return true;
}
