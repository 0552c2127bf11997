/*
 * Answers TRUE or FALSE about a script name. The name is split first: a refused one gets a fixed
 * answer, one on another member host is forwarded with its path, and a local one is resolved
 * against the private and public trees and tested there. ISPRIVATE and ISPUBLIC share one function
 * and differ only in the side they want.
 */
#include "files/file_tests.h"

#include "core/data.h"
#include "core/guarded_file.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

bool IsLocalDirectory(const Settings& settings, Files& files, const std::string& name) {
  std::string privatedir, publicdir;
  awputdir(settings, files, name, &privatedir, &publicdir, kKudRead);
  return DirectoryInEitherTree(privatedir, publicdir);
}

// ISPRIVATE (want_private) or ISPUBLIC.
Data* SideTest(const FileContext& cx, std::string_view filename, bool want_private, const char* reqtype) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(cx.settings, cx.files, filename);
  // A refused name belongs to neither side. Passing it on to the comparison below would make one
  // of the two tests say TRUE.
  if (name.refused()) return DataCreateError();
  if (name.remote()) return ForwardToMemberHost(cx.vars, cx.files, name.host, reqtype, {name.path}, "ERROR");
  bool is_private = checkisprivate(cx.settings, cx.files, name.local, kKudRead) == 1;
  // One lookup serves both tests: for a public name, ISPRIVATE compares false with true and gives
  // FALSE, ISPUBLIC compares false with false and gives TRUE.
  return DataCreateBool(is_private == want_private);
}

}  // namespace

bool DirectoryInEitherTree(const std::string& privatedir, const std::string& publicdir) {
  if (publicdir.empty()) return false;
  return IsDirectory(privatedir) || IsDirectory(publicdir);
}

Data* f_isfile(const FileContext& cx, std::string_view filename) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(cx.settings, cx.files, filename);
  if (name.refused()) return DataCreateFalse();
  if (name.remote()) return ForwardToMemberHost(cx.vars, cx.files, name.host, "isfile", {name.path}, "FALSE");
  // On Linux opening a directory for reading can succeed, so directories are ruled out before the
  // open below.
  if (IsLocalDirectory(cx.settings, cx.files, name.local)) return DataCreateFalse();
  std::string physical = constructfilename(cx.settings, cx.files, name.local, kKudRead);
  return DataCreateBool(!physical.empty() && myfopen(physical, "r") != nullptr);
}

Data* f_isdir(const FileContext& cx, std::string_view fname) {
  ScriptName name = SplitScriptName(cx.settings, cx.files, fname);
  if (name.refused()) return DataCreateFalse();
  if (name.remote()) return ForwardToMemberHost(cx.vars, cx.files, name.host, "isdir", {name.path}, "FALSE");
  return DataCreateBool(IsLocalDirectory(cx.settings, cx.files, name.local));
}

Data* f_isprivate(const FileContext& cx, std::string_view filename) {
  return SideTest(cx, filename, true, "isprivate");
}
Data* f_ispublic(const FileContext& cx, std::string_view filename) { return SideTest(cx, filename, false, "ispublic"); }
