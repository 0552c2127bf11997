// Session links minted for the page being produced: the link number, the random link code,
// the link text and the URL tail.
#pragma once

#include <string>
#include <string_view>

extern int extnum;   // the number of the next link minted on the page
extern int aolflag;  // -1 until the first link of the run decides the URL tail

// A link code from 100,000,000 to 1,000,000,000.
long make_rand();

// The session link for link number `extnum` and `code`; with a PATH value `path` that replaces
// the page's own scheme, host and CGI directory.
std::string SessionLinkText(long code, std::string_view path);

// Appends the URL tail when the request came through a proxy or the page asked for it.
int addurltail(std::string& rstring);
