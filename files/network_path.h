// Names of the form host:path, which the built-ins forward to another member host.
#pragma once

#include <string>
#include <string_view>

// A host or member name that may become part of a file name: letters, digits, '.', '_' and '-',
// not beginning with '.'.
bool IsSafeHostName(std::string_view name);

// 1 for a name on another member host, with *desthost and *destpath (made absolute) set; 0 for
// a local name, with *newpathname set (a prefix naming this member is removed; a host part that
// is no safe host name is dropped the same way). -1 for a name on another member host inside a
// sandbox, which a sub-application may not reach: the caller answers as for a failed call.
int is_networkpath(std::string_view pathname, std::string* desthost, std::string* destpath, std::string* newpathname);

// What a built-in that reports its failures says of a host:path name refused in a sandbox.
constexpr const char* kMemberHostRefused = "Member Host Names Are Not Allowed Here";

// A script name taken apart by is_networkpath.
struct ScriptName {
  int where = 0;      // is_networkpath's answer
  std::string host;   // where == 1: the member host and the path there
  std::string path;
  std::string local;  // where == 0: the local script name
  bool remote() const { return where == 1; }
  bool refused() const { return where < 0; }
};
ScriptName SplitScriptName(std::string_view name);
