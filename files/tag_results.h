// TAGRESULTS: the results table of the last file operation that reports one.
#pragma once

#include <string_view>

// A table of one column: `p1` ("TRUE" or "FALSE") over `p2` (the message or "OK").
void SetTagResults(std::string_view p1, std::string_view p2);

// The table of a successful copy: "TRUE" over "OK", and beside "TRUE" COMPLETE or INCOMPLETE,
// the bytes of the destination now written and the size of the whole source.
void SetCopyResults(bool complete, long written, long total);
