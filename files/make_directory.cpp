/*
 * Makes one directory in each of two trees and reports an error only when neither was made.
 */
#include "files/make_directory.h"

#include <sys/stat.h>

#include <string>

#include "core/data.h"

namespace {
bool MakeDirectory(std::string_view name) {
  if (name.empty()) return false;
  // mkdir makes no missing parents and fails on a name that exists; the umask narrows 0777.
  return ::mkdir(std::string(name).c_str(), 0777) == 0;
}
}  // namespace

Data* sys_md(std::string_view publicdir, std::string_view privatedir) {
  // Both calls run before the test, so a failure on one side does not skip the other.
  bool made_public = MakeDirectory(publicdir);
  bool made_private = MakeDirectory(privatedir);
  if (!made_public && !made_private) return DataCreateError("sys_md");
  return DataCreateText();
}
