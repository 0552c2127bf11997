// The two patchable fields of the program file: the CGI directory (a 6-character marker, then the
// directory followed by "##" and '#' padding) and the ISP message.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t kCgiSlotSize = 100;
constexpr std::size_t kCgiSlotMarkerSize = 6;
constexpr std::size_t kIspSlotSize = 317;

// The field's 100 characters as they stand in the program file.
std::string CgiDirectorySlot();
std::string IspMessageSlot();
