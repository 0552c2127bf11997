#include "setup/engine_patch.h"

#include "platform/files.h"
#include "setup/file_helpers.h"
#include "setup/setup_error.h"

namespace norvane {

std::string CgiFieldMarker() {
  std::string marker(3, '!');
  marker += "??";
  marker += ':';
  return marker;
}

bool FixImage(std::string& image, std::string_view rdirectory) {
  std::string text = WithSlashes(rdirectory);
  if (text.empty() || text.back() != '/') text += '/';
  if (text.size() + 2 > kCgiFieldRoom || text.find('#') != std::string::npos) return false;
  std::string marker = CgiFieldMarker();
  std::size_t at = image.find(marker);
  if (at == std::string::npos || image.find(marker, at + 1) != std::string::npos) return false;
  std::size_t field = at + marker.size();
  if (field + kCgiFieldRoom > image.size()) return false;
  image.replace(field, text.size() + 2, text + "##");
  return true;
}

bool FixFile(const std::string& filename, std::string_view rdirectory) {
  std::string image;
  if (!ReadWholeFile(filename, image) || !FixImage(image, rdirectory)) return false;
  return WriteFileReplacing(filename, image, 0755);
}

void OFix(const std::string& filename, std::string_view cgidirectory) {
  if (!FixFile(filename, cgidirectory)) Fail(12, "Cannot patch the engine program " + filename);
}

}  // namespace norvane
