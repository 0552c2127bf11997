// The engine's version text, shown by VERSION and in the comment before a page's HTML tag.
#pragma once

#include <string_view>

inline constexpr std::string_view karvisversion = "1.86";
