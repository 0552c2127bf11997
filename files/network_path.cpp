/*
 * Splits a script name at its first colon and decides whether it is local, on another member host
 * or refused. The order of the tests sets the answer: this member's own name, then the form of the
 * host part, then the bar on member hosts.
 */
#include "files/network_path.h"

#include "core/mystring.h"
#include "files/files_part.h"
#include "files/sandbox.h"
#include "settings/config.h"
#include "settings/current_directory.h"

bool IsSafeHostName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

bool MemberHostsBarred(Files& files) { return InSandbox(files) || files.serving_member; }

int is_networkpath(const Settings& settings, Files& files, std::string_view pathname, std::string* desthost,
                   std::string* destpath, std::string* newpathname) {
  std::size_t colon = pathname.find(':');
  if (colon == std::string_view::npos) {
    *newpathname = pathname;
    return 0;
  }
  std::string_view host = pathname.substr(0, colon);
  std::string_view path = pathname.substr(colon + 1);
  // This comes before the bar, so a sandboxed page may still name its own member: with MemberName
  // "alpha", "alpha:docs/a" becomes the local "docs/a".
  if (host == settings.config.MemberName) {
    *newpathname = path;
    return 0;
  }
  // Tested before the bar, so a bad host part gets its own answer even in a sandbox.
  if (!IsSafeHostName(host)) return kBadHostPart;
  if (MemberHostsBarred(files)) return -1;
  *desthost = host;
  *destpath = path;
  AddCurrentDirectory(settings, *destpath);
  return 1;
}

const char* RefusalMessage(int where) { return where == kBadHostPart ? kBadFileName : kMemberHostRefused; }

ScriptName SplitScriptName(const Settings& settings, Files& files, std::string_view name) {
  ScriptName split;
  split.where = is_networkpath(settings, files, name, &split.host, &split.path, &split.local);
  return split;
}
