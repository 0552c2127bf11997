/*
 * Both functions look for '#' only between the marker and kCgiSlotSize. The field must hold at
 * least kCgiSlotMarkerSize bytes, or substr throws.
 */
#include "engine/cgi_directory.h"

#include "engine/program_slots.h"

std::string CgiDirectoryFromField(std::string_view field) {
  std::string_view text = field.substr(kCgiSlotMarkerSize, kCgiSlotSize - kCgiSlotMarkerSize);
  return std::string(text.substr(0, text.find('#')));
}

bool CgiFieldComplete(std::string_view field) {
  std::string_view text = field.substr(kCgiSlotMarkerSize, kCgiSlotSize - kCgiSlotMarkerSize);
  std::size_t first = text.find('#');
  return first != std::string_view::npos && text.find('#', first + 1) != std::string_view::npos;
}
