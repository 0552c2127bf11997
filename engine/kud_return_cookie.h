// The proof a sub-application's way back asks for: a secret the browser that entered the
// sub-application holds in a cookie, and that the sub-application's session keeps where its page
// code cannot read it. Whoever holds only the sub-application's links cannot go back into the
// calling session.
#pragma once

#include <string>

struct EngineStart;
struct EngineLinks;
struct Output;
struct Session;

// Takes the engine's own cookies out of HTTP_COOKIE into `start`, before any page code runs:
// GETENV never shows them, inside a sandbox or out.
void TakeKudCookies(EngineStart& start);
// A fresh secret from the operating system's random source.
std::string NewKudReturnSecret();
// The header line that gives the browser the secret of `session` (a sub-application's session)
// for as long as the browser runs.
void AddKudCookieLine(Output& output, const EngineLinks& links, const Session& session, const std::string& secret);
// True when the request carried the secret `expected` for `session`.
bool KudCookieProves(const EngineStart& start, const Session& session, const std::string& expected);
