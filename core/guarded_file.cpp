/*
 * Opens files only under names that pass a character filter. myfopen normalises and checks the
 * name, opens it and turns directories away; the GuardedFile it returns closes itself when
 * dropped, or earlier through myfclose, which also reports the result of the close.
 */
#include "core/guarded_file.h"

#include <array>
#include <string_view>

namespace {

// The characters a file name may hold, as a table: the filter runs on every name opened.
constexpr std::array<bool, 256> kNameCharacters = [] {
  std::array<bool, 256> allowed{};
  for (std::string_view range : {"az", "AZ", "09"})
    for (int c = range[0]; c <= range[1]; ++c) allowed[c] = true;
  // The cast matters where char is signed: a byte above 127 would otherwise become a negative
  // index.
  for (char c : std::string_view("/\\.-_%@~:")) allowed[static_cast<unsigned char>(c)] = true;
  return allowed;
}();

}  // namespace

bool PassesFileNameFilter(std::string_view name) {
  for (char c : name)
    if (!kNameCharacters[static_cast<unsigned char>(c)]) return false;
  auto slash = [&](std::size_t i) { return i < name.size() && (name[i] == '/' || name[i] == '\\'); };
  if (name.size() >= 2 && name[0] == '.' && slash(1)) return false;
  if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && slash(2)) return false;
  return true;
}

int CheckOKFilename(std::string& filename) {
  for (char& c : filename)
    if (c == '\\') c = '/';
  return PassesFileNameFilter(filename) ? 1 : 0;
}

void GuardedFileCloser::operator()(std::FILE* file) const {
  if (!file) return;
  std::fclose(file);
}

GuardedFile myfopen(std::string_view filename, const char* opentype) {
  // CheckOKFilename rewrites backslashes in place, so it works on a copy.
  std::string name(filename);
  if (!CheckOKFilename(name)) return nullptr;
  std::FILE* file = std::fopen(name.c_str(), opentype);
  if (!file) return nullptr;
  struct stat status {};
  // The check is made on the open file rather than the name, so it concerns exactly what was
  // opened.
  if (::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return GuardedFile(file);
}

int myfclose(GuardedFile& file) {
  // Releasing first leaves the GuardedFile null, so its closer cannot close the file a second
  // time.
  std::FILE* raw = file.release();
  if (!raw) return 0;
  return std::fclose(raw);
}

int myfstat(int myfilenum, struct stat* statptr) { return ::fstat(myfilenum, statptr); }
