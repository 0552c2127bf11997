#include "files/file_tests.h"

#include "core/data.h"
#include "core/guarded_file.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

bool IsLocalDirectory(const std::string& name) {
  std::string privatedir, publicdir;
  awputdir(name, &privatedir, &publicdir, kKudRead);
  return DirectoryInEitherTree(privatedir, publicdir);
}

// ISPRIVATE (want_private) or ISPUBLIC.
Data* SideTest(std::string_view filename, bool want_private, const char* reqtype) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(filename);
  if (name.refused()) return DataCreateError(reqtype);
  if (name.remote()) return ForwardToMemberHost(name.host, reqtype, {name.path}, "ERROR");
  bool is_private = checkisprivate(name.local, kKudRead) == 1;
  return DataCreateBool(is_private == want_private);
}

}  // namespace

bool DirectoryInEitherTree(const std::string& privatedir, const std::string& publicdir) {
  if (publicdir.empty()) return false;
  return IsDirectory(privatedir) || IsDirectory(publicdir);
}

Data* f_isfile(std::string_view filename) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(filename);
  if (name.refused()) return DataCreateFalse();
  if (name.remote()) return ForwardToMemberHost(name.host, "isfile", {name.path}, "FALSE");
  if (IsLocalDirectory(name.local)) return DataCreateFalse();
  std::string physical = constructfilename(name.local, kKudRead);
  return DataCreateBool(!physical.empty() && myfopen(physical, "r") != nullptr);
}

Data* f_isdir(std::string_view fname) {
  ScriptName name = SplitScriptName(fname);
  if (name.refused()) return DataCreateFalse();
  if (name.remote()) return ForwardToMemberHost(name.host, "isdir", {name.path}, "FALSE");
  return DataCreateBool(IsLocalDirectory(name.local));
}

Data* f_isprivate(std::string_view filename) { return SideTest(filename, true, "isprivate"); }
Data* f_ispublic(std::string_view filename) { return SideTest(filename, false, "ispublic"); }
