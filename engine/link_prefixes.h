// The prefixes that every link of the page being produced carries: the program names, the CGI
// directory's URL and the token of the new page view.
#pragma once

#include <string>

struct Run;

// A resumed session's prefixes, from KARVIS.STARTCGIDIR and the session's identity.
void BuildResumeLinkPrefixes(Run& run);
// A new session's prefixes (links.cgidir is set); `userno` is the new session number.
void BuildNewSessionLinkPrefixes(Run& run, long userno);
