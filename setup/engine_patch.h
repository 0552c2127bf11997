// Writing the CGI directory into the engine program's field: the 6-character marker "!!!??:"
// and 94 characters after it; the engine reads the text up to the first '#'.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

constexpr std::size_t kCgiFieldRoom = 94;

// The marker, put together at run time so that this program's code does not hold it.
std::string CgiFieldMarker();

// FixFile on a program image held in memory: the directory text (slashes turned, '/' added)
// and "##" after the marker. False when the text is 93 characters or longer, or the image holds
// the marker other than exactly once, or too close to its end.
bool FixImage(std::string& image, std::string_view rdirectory);

// FixFile: patches the engine program file; false as FixImage, or when it cannot be read or
// written back.
bool FixFile(const std::string& filename, std::string_view rdirectory);
// OFix: FixFile, or the failure page's error 12.
void OFix(const std::string& filename, std::string_view cgidirectory);

}  // namespace norvane
