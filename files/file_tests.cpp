#include "files/file_tests.h"

#include "core/data.h"
#include "core/guarded_file.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

bool IsLocalDirectory(const Settings& settings, const std::string& name) {
  std::string privatedir, publicdir;
  awputdir(settings, name, &privatedir, &publicdir, kKudRead);
  return DirectoryInEitherTree(privatedir, publicdir);
}

// ISPRIVATE (want_private) or ISPUBLIC.
Data* SideTest(const Settings& settings, std::string_view filename, bool want_private, const char* reqtype) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(settings, filename);
  if (name.refused()) return DataCreateError(reqtype);
  if (name.remote()) return ForwardToMemberHost(name.host, reqtype, {name.path}, "ERROR");
  bool is_private = checkisprivate(settings, name.local, kKudRead) == 1;
  return DataCreateBool(is_private == want_private);
}

}  // namespace

bool DirectoryInEitherTree(const std::string& privatedir, const std::string& publicdir) {
  if (publicdir.empty()) return false;
  return IsDirectory(privatedir) || IsDirectory(publicdir);
}

Data* f_isfile(const Settings& settings, std::string_view filename) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(settings, filename);
  if (name.refused()) return DataCreateFalse();
  if (name.remote()) return ForwardToMemberHost(name.host, "isfile", {name.path}, "FALSE");
  if (IsLocalDirectory(settings, name.local)) return DataCreateFalse();
  std::string physical = constructfilename(settings, name.local, kKudRead);
  return DataCreateBool(!physical.empty() && myfopen(physical, "r") != nullptr);
}

Data* f_isdir(const Settings& settings, std::string_view fname) {
  ScriptName name = SplitScriptName(settings, fname);
  if (name.refused()) return DataCreateFalse();
  if (name.remote()) return ForwardToMemberHost(name.host, "isdir", {name.path}, "FALSE");
  return DataCreateBool(IsLocalDirectory(settings, name.local));
}

Data* f_isprivate(const Settings& settings, std::string_view filename) { return SideTest(settings, filename, true, "isprivate"); }
Data* f_ispublic(const Settings& settings, std::string_view filename) { return SideTest(settings, filename, false, "ispublic"); }
