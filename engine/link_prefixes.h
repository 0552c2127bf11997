// The prefixes that every link of the page being produced carries: the program names, the CGI
// directory's URL and the token of the new page view.
#pragma once

#include <string>

extern std::string startpath, overlayspath;       // "start" and "karvis" with the extension
extern std::string cgidir;                        // URL path of the CGI directory
extern std::string startstring, karvisstring;     // cgidir + "/start" or "/karvis" + extension
extern std::string bstring;                       // absolute link prefix of the new page view
extern std::string fixpathstring;                 // the same from "/karvis" on
extern std::string kudreturnstring;               // token of the new page view without code and key

// ".exe" without a configured KARVISExtension, else '.' and the value cut to 19 characters.
std::string ProgramExtension();

// A resumed session's prefixes, from KARVIS.STARTCGIDIR and the session's identity.
void BuildResumeLinkPrefixes();
// A new session's prefixes (cgidir is set); `userno` is the new session number.
void BuildNewSessionLinkPrefixes(long userno);
