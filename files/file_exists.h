// Existence tests of physical names, as the path resolver asks them.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

// 1 when the name passes the file-name filter and is a regular file that opens for reading.
// A directory never counts as a file.
short myisfile(std::string_view filename);
// The look of myisfile, judged as PresenceAfterFailure judges it: kUnknown when the open failed
// otherwise than for a name that is not there. A name the filter refuses is none.
Presence FilePresenceOf(std::string_view filename);
// The look of myisfile after its filter, on a name with forward slashes.
Presence OpenedPresence(const char* name);

// 1 when the directory that holds the named file (the name cut at its last '/', found at
// position 1 or later) opens for listing.
int DirectoryPresent(std::string_view filename);
