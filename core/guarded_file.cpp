#include "core/guarded_file.h"

#include "core/mystring.h"

namespace {
bool AllowedInFilename(unsigned char c) {
  if (IsAsciiAlnum(c)) return true;
  switch (c) {
    case '/':
    case '.':
    case '-':
    case '_':
    case '%':
    case '@':
    case '~':
    case ':': return true;
    default: return false;
  }
}
}  // namespace

int CheckOKFilename(std::string& filename) {
  for (char& c : filename)
    if (c == '\\') c = '/';
  for (char c : filename)
    if (!AllowedInFilename(static_cast<unsigned char>(c))) return 0;
  std::string_view name(filename);
  if (name.starts_with("../") || name.starts_with("./")) return 0;
  return 1;
}

void GuardedFileCloser::operator()(std::FILE* file) const {
  if (!file) return;
  std::fclose(file);
}

GuardedFile myfopen(std::string_view filename, const char* opentype) {
  std::string name(filename);
  if (!CheckOKFilename(name)) return nullptr;
  std::FILE* file = std::fopen(name.c_str(), opentype);
  if (!file) return nullptr;
  struct stat status {};
  if (::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return GuardedFile(file);
}

int myfclose(GuardedFile& file) {
  std::FILE* raw = file.release();
  if (!raw) return 0;
  return std::fclose(raw);
}

int myfstat(int myfilenum, struct stat* statptr) { return ::fstat(myfilenum, statptr); }
