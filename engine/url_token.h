// The session token in PATH_INFO: cache subdirectory and session number, '.', page view, '.',
// link code and the 8-digit session key.
#pragma once

#include <string>
#include <string_view>

// A number that becomes part of a file name: decimal digits only, at least one.
bool AllDigits(std::string_view s);

// The index just after the session token in `ustr`, or -1 when there is none.
int locate_url_pattern(std::string_view ustr);

struct SessionToken {
  std::string cachesubdir;
  std::string uid;
  long sessionnumber = 0;
  std::string linkcode;
  std::string urlkey;
  std::string explink;  // the page named after "p.a.g.e", when one is
};

// Splits a path that ends in a token (no holder prefix); on failure `error` receives the restart
// message and false is answered. Numbers are digits only and at most 9 of them.
bool DecomposeToken(std::string p, SessionToken& token, std::string& error);
