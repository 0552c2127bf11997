// Interim declarations of what the code-block reader (core/block_reader.h) gives the page run,
// with the names and forms that header has; they go when it lands.
#pragma once

#include <string_view>

extern long overlaybegin;
extern long overlayend;
void call_parser(std::string_view newinputbuffer);
void call_parser_from_fixcom(std::string_view newinputbuffer);
