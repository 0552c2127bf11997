// Names of the form host:path, which the built-ins forward to another member host.
#pragma once

#include <string>
#include <string_view>

// A host or member name that may become part of a file name: letters, digits, '.', '_' and '-',
// not beginning with '.'.
bool IsSafeHostName(std::string_view name);

// 1 for a name on another member host, with *desthost and *destpath (made absolute) set; 0 for
// a local name, with *newpathname set (a prefix naming this member is removed). Inside a
// sandbox, and for a host part that is no safe host name, the name is local.
int is_networkpath(std::string_view pathname, std::string* desthost, std::string* destpath, std::string* newpathname);
