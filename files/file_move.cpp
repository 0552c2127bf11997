/*
 * Moves and deletes files named by script paths, here or on a member host. sys_mv checks both
 * names, resolves them for writing and tries a rename before it falls back to myrename, which
 * copies and then deletes. Failures decided here leave their reason in TAGRESULTS; sys_rm answers
 * only "ERROR".
 */
#include "files/file_move.h"

#include <unistd.h>

#include "core/data.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "platform/file_copy.h"
#include "platform/files.h"

// Answers 0 for success and 1 for failure, the reverse of RenameReplace, which is why sys_mv tests
// the two differently.
short myrename(const std::string& fromfilename, const std::string& tofilename) {
  if (fromfilename.empty() || tofilename.empty()) return 1;
  // Copying a file onto itself and deleting the source would lose it.
  if (IsSameFile(fromfilename, tofilename)) return IsRegularFile(fromfilename) ? 0 : 1;
  // The source is unlinked only after the copy reports success, so a failed copy leaves it in
  // place.
  if (!CopyFileReplacing(fromfilename, tofilename).ok()) return 1;
  ::unlink(fromfilename.c_str());
  return 0;
}

namespace {

// A failed move says why in TAGRESULTS; the answer stays "ERROR".
Data* MoveRefused(Variables& vars, std::string_view reason) {
  SetTagResults(vars, "FALSE", reason);
  return DataCreateError();
}

}  // namespace

Data* sys_mv(const FileContext& cx, std::string_view file1, std::string_view file2) {
  if (file1.empty() || file2.empty()) return MoveRefused(cx.vars, "Missing File Parameter");
  ScriptName from = SplitScriptName(cx.settings, cx.files, file1);
  ScriptName to = SplitScriptName(cx.settings, cx.files, file2);
  if (from.refused() || to.refused()) return MoveRefused(cx.vars, "Bad File Name");
  if (from.remote() != to.remote() || (from.remote() && from.host != to.host))
    return MoveRefused(cx.vars, "Both names must be on one host");
  // The host moves the file itself, so both paths go in one request without their host part.
  if (from.remote()) return ForwardToMemberHost(cx.vars, cx.files, from.host, "sysmv", {from.path, to.path}, "ERROR");
  std::string source = constructfilename(cx.settings, cx.files, from.local, kKudWrite);
  std::string target = constructfilename(cx.settings, cx.files, to.local, kKudWrite);
  if (source.empty() || target.empty()) return MoveRefused(cx.vars, "Bad File Name");
  // A root moved, or replaced by what is moved onto it, would take its whole tree along.
  if (HoldsEngineFolder(cx.settings.config, source) || HoldsEngineFolder(cx.settings.config, target))
    return MoveRefused(cx.vars, "A tree's root or the system folder cannot be moved or replaced");
  // Directories are let through as well as regular files; any other source is reported as missing.
  if (!IsRegularFile(source) && !IsDirectory(source)) return MoveRefused(cx.vars, NoSuchFileReason(file1));
  if (RenameReplace(source, target) || myrename(source, target) == 0) {
    SetTagResults(cx.vars, "TRUE", "OK");
    return DataCreateText();
  }
  return MoveRefused(cx.vars, "Cannot move " + std::string(file1) + " to " + std::string(file2));
}

Data* sys_rm(const FileContext& cx, std::string_view file) {
  if (file.empty()) return DataCreateError();
  ScriptName name = SplitScriptName(cx.settings, cx.files, file);
  if (name.refused()) return DataCreateError();
  if (name.remote()) return ForwardToMemberHost(cx.vars, cx.files, name.host, "sysrm", {name.path}, "ERROR");
  std::string physical = constructfilename(cx.settings, cx.files, name.local, kKudWrite);
  // A file that is not there makes unlink fail, so deleting it twice answers "ERROR" the second
  // time.
  if (physical.empty() || ::unlink(physical.c_str()) != 0) return DataCreateError();
  return DataCreateText();
}
