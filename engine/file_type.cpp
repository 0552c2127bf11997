#include "engine/file_type.h"

#include <string>

#include "core/mystring.h"

int getfiletype(std::string_view filename) {
  std::string_view name = filename.substr(0, filename.find(' '));
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kBranchOverlay;
  std::string ext = GetUpperString(name.substr(dot + 1));
  if (ext.find("HTM") != std::string::npos) return kBranchPage;
  if (ext.find("MAP") != std::string::npos) return kBranchImageMap;
  return kBranchOtherFile;
}
