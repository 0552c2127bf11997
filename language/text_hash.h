// The hash of the language's text-keyed tables, which look texts up by std::string_view.
#pragma once

#include <functional>
#include <string_view>

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
