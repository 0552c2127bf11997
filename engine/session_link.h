// Session links minted for the page being produced: the link number, the random link code,
// the link text and the URL tail.
#pragma once

#include <string>
#include <string_view>

struct EngineLinks;
struct Session;
struct Variables;

// A new session key: eight digits from the operating system's random source.
std::string NewSessionKey();

// A link code from 100,000,000 to 1,000,000,000, drawn from the operating system's random source.
long make_rand();

// The session link for the next link number and `code`; with a PATH value `path` that replaces
// the page's own scheme, host and CGI directory.
std::string SessionLinkText(const EngineLinks& links, const Session& session, long code, std::string_view path);

// Appends the URL tail when the request came through a proxy or the page asked for it.
int addurltail(EngineLinks& links, Variables& vars, std::string& rstring);
