// The characters a link tag may hold (minted links, restart.conf, GETLINK).
#pragma once

#include <string_view>

// 1 when `path` holds a character other than a-z, A-Z, 0-9, '.', '/', '_', '-'; the empty text passes.
int badtag(std::string_view path);
