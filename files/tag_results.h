// TAGRESULTS: the status table that file built-ins leave for the page.
#pragma once

#include <string>
#include <string_view>

struct Variables;
struct Data;

// A one-column table of two rows: `p1` ("TRUE" or "FALSE") over `p2` (a message).
Data* StatusTable(std::string_view p1, std::string_view p2);

// Sets the variable TAGRESULTS to StatusTable(p1, p2).
void SetTagResults(Variables& vars, std::string_view p1, std::string_view p2);

// The table of a successful copy: "TRUE" over "OK", and beside "TRUE" COMPLETE or INCOMPLETE,
// the bytes of the destination now written and the size of the whole source.
void SetCopyResults(Variables& vars, bool complete, long written, long total);

// The reason a failure gives for a name that names no file; an upload's also says how uploads
// are named, since a page that reads one under another name finds nothing.
std::string NoSuchFileReason(std::string_view name);
