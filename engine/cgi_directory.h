// The engine's CGI directory, from the patched field of its own program file.
#pragma once

#include <string>
#include <string_view>

// The directory: the field's text after its marker, up to the first '#'.
std::string CgiDirectoryFromField(std::string_view field);
// Whether the installer's second '#' follows the directory within the field; without it the
// field was never patched completely.
bool CgiFieldComplete(std::string_view field);
