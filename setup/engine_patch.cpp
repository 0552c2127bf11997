/*
 * Turns the CGI directory into bytes of a fixed field inside the engine program. OFix ends the
 * step on failure; FixFile loads the whole file, lets FixImage change the copy in memory and
 * writes it back only when that succeeded.
 */
#include "setup/engine_patch.h"

#include "platform/files.h"
#include "setup/file_helpers.h"
#include "setup/setup_error.h"

namespace norvane {

std::string CgiFieldMarker() {
  // Read through volatile so that the compiler cannot fold the pieces into the marker.
  static volatile const char pieces[] = {':', '?', '?', '!', '\0'};
  std::string marker;
  for (std::size_t i = sizeof pieces - 1; i > 0; --i) marker += pieces[i - 1];
  return std::string(2, marker[0]) + marker;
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
  // Equal lengths are exchanged, so the image keeps its size and everything after the field its
  // offset.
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
