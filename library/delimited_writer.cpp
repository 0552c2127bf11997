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

void AppendCell(std::string& out, const std::string& cell, const Delimiters& d) {
  const bool bound = d.bound != kNoChar;
  if (bound) out += static_cast<char>(d.bound);
  for (char ch : cell) {
    int c = static_cast<unsigned char>(ch);
    bool escaped =
        bound ? (c == d.bound || c == d.escape) : (c == d.separator || c == '\r' || c == '\n' || c == d.escape);
    if (escaped && d.escape != kNoChar) out += static_cast<char>(d.escape);
    out += ch;
  }
  if (bound) out += static_cast<char>(d.bound);
}

}  // namespace

std::string DelimitedText(const Data* value, const char* dlmin) {
  Delimiters d;
  if (!WriteDelimiters(value, dlmin, &d)) return value->first();
  std::string out;
  for (int r = 0; r < value->rows; ++r)
    for (int c = 0; c < value->cols; ++c) {
      AppendCell(out, value->cell(c, r), d);
      if (c + 1 < value->cols) out += static_cast<char>(d.separator);
      else out += '\n';
    }
  return out;
}

bool WriteValueToFile(const std::string& path, const Data* value, const char* dlmin, bool append) {
  std::string text = DelimitedText(value, dlmin);
  // A file replaced keeps who may read it: the staff password's stays its owner's.
  struct stat old {};
  if (!append) return WriteFileReplacing(path, text, ::stat(path.c_str(), &old) == 0 ? old.st_mode & 0777 : 0644);
  GuardedFile file = myfopen(path, "ab");
  if (!file) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return myfclose(file) == 0 && written;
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
  if (!WriteValueToFile(name, value, dlmin, append != 0)) {
    SetFileStatus(vars, false);
    er_NoInputFile(errors, name);
    yyerror1();
    return false;
  }
  return true;
}
