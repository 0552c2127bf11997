// The script directory of the page being run, and the completion of relative script names.
#pragma once

#include <string>

#include "settings/settings.h"

// Makes a script name absolute in place, against the settings' current directory. A name with ':' before its first
// blank or 0x04 (a host or scheme prefix) and a name beginning with '/' are left unchanged.
void AddCurrentDirectory(const Settings& settings, std::string& filename);

// The directory above a script directory: /a/b/ gives /a/ and /a/ gives "/"; the root and the
// empty text have none (empty).
std::string ParentDirectory(const std::string& dir);
