#include "files/file_tests.h"

#include <string>

#include "core/data.h"
#include "core/guarded_file.h"
#include "platform/files.h"

Data* f_isfile(std::string_view filename) {
  if (filename.empty()) return DataCreateFalse();
  return DataCreateBool(myfopen(filename, "r") != nullptr);
}

Data* f_isdir(std::string_view privatename, std::string_view publicname) {
  if (publicname.empty()) return DataCreateFalse();
  return DataCreateBool(IsDirectory(std::string(privatename)) || IsDirectory(std::string(publicname)));
}
