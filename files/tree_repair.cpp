/*
 * Puts a file on the right side of the private and public trees. The two fixed-side calls share
 * FixSide and differ only in the side wanted and in the request name sent for host:path names,
 * while f_fixfile asks checkisprivate which side is right. Both ways get the two physical names
 * from awputdir and move with myrename.
 */
#include "files/tree_repair.h"

#include <unistd.h>

#include <string>

#include "core/data.h"
#include "files/file_move.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

// Moves the file to the side `to_private` names unless it is there already.
Data* FixSide(const FileContext& cx, std::string_view filename, bool to_private, const char* reqtype) {
  if (filename.empty()) return DataCreateFalse();
  ScriptName name = SplitScriptName(cx.settings, cx.files, filename);
  if (name.refused()) return DataCreateError();
  if (name.remote()) return ForwardToMemberHost(cx.vars, cx.files, name.host, reqtype, {name.path}, "ERROR");
  std::string privatename, publicname;
  awputdir(cx.settings, cx.files, name.local, &privatename, &publicname, kKudWrite);
  if (privatename.empty() || publicname.empty()) return DataCreateFalse();
  const std::string& wanted = to_private ? privatename : publicname;
  const std::string& other = to_private ? publicname : privatename;
  // A file already on the wanted side settles it; a copy on the other side is not looked at and
  // stays.
  if (IsRegularFile(wanted)) return DataCreateTrue();
  return DataCreateBool(myrename(other, wanted) == 0);
}

}  // namespace

Data* f_fixprivate(const FileContext& cx, std::string_view filename) {
  return FixSide(cx, filename, true, "fixprivate");
}
Data* f_fixpublic(const FileContext& cx, std::string_view filename) {
  return FixSide(cx, filename, false, "fixpublic");
}

Data* f_fixfile(const FileContext& cx, std::string_view filename) {
  ScriptName name = SplitScriptName(cx.settings, cx.files, filename);
  if (filename.empty() || name.where != 0) return DataCreateFalse();
  std::string privatename, publicname;
  awputdir(cx.settings, cx.files, name.local, &privatename, &publicname, kKudWrite);
  if (privatename.empty() || publicname.empty()) return DataCreateFalse();
  // Any answer but 1 counts as public.
  bool is_private = checkisprivate(cx.settings, cx.files, name.local, kKudWrite) == 1;
  const std::string& wanted = is_private ? privatename : publicname;
  const std::string& other = is_private ? publicname : privatename;
  bool have_wanted = IsRegularFile(wanted);
  bool have_other = IsRegularFile(other);
  // This must come before the unlink: if both names lead to one file, through a linked folder say,
  // removing the other name would delete the only copy.
  if (have_wanted && have_other && IsSameFile(wanted, other)) return DataCreateTrue();
  // The side alone decides which copy goes; dates and contents are not compared.
  if (have_wanted && have_other) return DataCreateBool(::unlink(other.c_str()) == 0);
  if (have_wanted) return DataCreateTrue();
  if (have_other) return DataCreateBool(myrename(other, wanted) == 0);
  return DataCreateFalse();
}
