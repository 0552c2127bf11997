// Session links a page mints in code (GETLINK, FILEPUSHLINK) and the branch record each records.
#pragma once

#include <string>
#include <string_view>

struct Data;
struct Run;

// A link about to be minted under the page's next link number.
struct PendingLink {
  long code = 0;
  std::string text;  // the session link: base link, link number, code and session key
};
PendingLink NewPendingLink(Run& run);
// Records the link's branch to `page` (made absolute) with an optional argument (null name: none;
// null value: an empty one; an empty name is none) and moves the page on to its next link number.
void RecordPendingLink(Run& run, const PendingLink& link, std::string page, const char* argname, const char* argvalue);

// GETLINK: a session link to the page with an optional argument, tag ("AUTO": the page) and
// form field name list; "FALSE" without a page. `serverstring` is not used.
Data* GetLink(Run& run, const char* mypagename, const char* varname, const char* varvalue, const char* tagstring,
              const char* serverstring, const char* namelist);
// The name list of a GETLINK: names (a letter, then letters, digits, '_' and '.') joined with '|';
// blanks and commas between them are skipped, any other character ends a name.
std::string GetLinkNameList(std::string_view namelist);
// FILEPUSHLINK: a session link to the page ending in /push.<extension>, or in /push/<extension>
// when the extension holds a '.'; "FALSE" when the page or the extension is missing.
Data* do_filepushlink(Run& run, const char* mypagename, const char* varname, const char* varvalue,
                      const char* extension);
