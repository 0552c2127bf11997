// The URLs the HTTP client takes: [scheme "://"] host [":" port] [path].
#pragma once

#include <string>
#include <string_view>

struct WebUrl {
  std::string host;  // as written; letters, digits, '.', '-' and '_'
  int port = 80;
  std::string path;  // the rest of the URL, query included; "/" when empty
};

// Splits the URL; the empty text on success, else the failure message. The scheme is everything
// before the first "://" anywhere in the URL (so one inside a query of a URL without scheme
// counts); an empty one is accepted, any other than http (any case) is not.
std::string ParseWebUrl(std::string_view url, WebUrl* out);
