/*
 * Sorts link targets by the part before the first blank, so "a.html x.map" counts as a page.
 */
#include "engine/file_type.h"

#include <string>

#include "core/mystring.h"

// The tests look for contained text, so "shtml" is a page too; HTM is tried before MAP.
int getfiletype(std::string_view filename) {
  std::string_view name = filename.substr(0, filename.find(' '));
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kBranchOverlay;
  std::string ext = GetUpperString(name.substr(dot + 1));
  if (ext.find("HTM") != std::string::npos) return kBranchPage;
  if (ext.find("MAP") != std::string::npos) return kBranchImageMap;
  return kBranchOtherFile;
}

namespace {

std::string BaseName(std::string_view name) {
  std::size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace

// The length test refuses a bare ".kud" without a name.
bool IsKudLink(std::string_view filename) {
  std::string_view name = filename.substr(0, filename.find(' '));
  return name.size() > 4 && EqualsIgnoreCase(name.substr(name.size() - 4), ".kud");
}

// Only the last path part counts: "/a/kudreturn.kud" matches, "mykudreturn.kud" does not.
bool IsKudReturnLink(std::string_view filename) {
  return IsKudLink(filename) && EqualsIgnoreCase(BaseName(filename.substr(0, filename.find(' '))), "kudreturn.kud");
}
