// The script directory of the page being run, and the completion of relative script names.
#pragma once

#include <string>

// Empty or beginning with '/'; the page run loop, SYSCD and BASE set it.
extern std::string currentdirectory;

// Makes a script name absolute in place. A name with ':' before its first blank or 0x04 (a host
// or scheme prefix) and a name beginning with '/' are left unchanged.
void AddCurrentDirectory(std::string& filename);

// The directory above a script directory: /a/b/ gives /a/ and /a/ gives "/"; the root and the
// empty text have none (empty).
std::string ParentDirectory(const std::string& dir);
