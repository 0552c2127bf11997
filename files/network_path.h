// Names of the form host:path, which the built-ins forward to another member host.
#pragma once

#include <string>
#include <string_view>

struct Settings;

struct Files;

// A host or member name that may become part of a file name: letters, digits, '.', '_' and '-',
// not beginning with '.'.
bool IsSafeHostName(std::string_view name);

// A sub-application, and a run answering another member host's request, reach no member host:
// the one would leave its sandbox, the other would relay a caller under this host's name.
bool MemberHostsBarred(Files& files);

// 1 for a name on another member host, with *desthost and *destpath (made absolute) set; 0 for
// a local name, with *newpathname set (a prefix naming this member is removed). -1 for a name on
// another member host where MemberHostsBarred; kBadHostPart for
// a host part that is no safe host name ("a/b:c"), which names no file at all. For both the
// caller answers as for a failed call.
constexpr int kBadHostPart = -2;
int is_networkpath(const Settings& settings, Files& files, std::string_view pathname, std::string* desthost,
                   std::string* destpath, std::string* newpathname);

// What a built-in that reports its failures says of a host:path name refused in a sandbox, and
// of a bad host part.
constexpr const char* kMemberHostRefused = "Member Host Names Are Not Allowed Here";
constexpr const char* kBadFileName = "Bad File Name";
// The one of the two that fits a refused answer of is_networkpath.
const char* RefusalMessage(int where);

// A script name taken apart by is_networkpath.
struct ScriptName {
  int where = 0;     // is_networkpath's answer
  std::string host;  // where == 1: the member host and the path there
  std::string path;
  std::string local;  // where == 0: the local script name
  bool remote() const { return where == 1; }
  bool refused() const { return where < 0; }
  bool bad() const { return where == kBadHostPart; }
};
ScriptName SplitScriptName(const Settings& settings, Files& files, std::string_view name);
