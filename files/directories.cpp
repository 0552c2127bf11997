/*
 * Makes, removes and evens out directories that exist as a pair, one in the private and one in the
 * public tree. A script name is split first; sys_md and sys_rd then either forward it to its
 * member host or work on both physical names, and count as done when one side succeeded. f_fixdirs
 * and FixSubdirectories call each other: the first makes the missing half of one level, the second
 * goes down into each subdirectory found there.
 */
#include "files/directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

// Makes one level only: mkdir fails when the parent is missing, and also when the name already
// exists.
bool MakeDirectory(std::string_view name) {
  if (name.empty()) return false;
  return ::mkdir(std::string(name).c_str(), 0777) == 0;
}

// rmdir refuses a directory that still has entries, so no contents are lost here.
bool RemoveDirectory(const Settings& settings, std::string_view name) {
  if (name.empty() || HoldsEngineFolder(settings.config, name)) return false;
  return ::rmdir(std::string(name).c_str()) == 0;
}

// Both sides' physical names of a local directory, or the forwarded answer in *answer.
bool LocalDirectory(const FileContext& cx, std::string_view dirname, const char* reqtype, std::string* privatedir,
                    std::string* publicdir, Data** answer) {
  *answer = nullptr;
  ScriptName name = SplitScriptName(cx.settings, cx.files, dirname);
  if (dirname.empty() || name.refused()) {
    *answer = DataCreateError();
  } else if (name.remote()) {
    *answer = ForwardToMemberHost(cx.vars, cx.files, name.host, reqtype, {name.path}, "ERROR");
  } else {
    // Only this path returns true; on the others *answer holds the result that the caller must
    // return.
    awputdir(cx.settings, cx.files, name.local, privatedir, publicdir, kKudWrite);
    return true;
  }
  return false;
}

// With the directory already public but not private, SYSMD fails on one side, makes the other and
// answers the empty table; with both present it answers "ERROR".
Data* EitherSide(bool public_done, bool private_done) {
  if (!public_done && !private_done) return DataCreateError();
  return DataCreateText();
}

// Recurses into every real subdirectory of `physicaldir`, as the script path dir/entry.
bool FixSubdirectories(const FileContext& cx, const std::string& dir, const std::string& physicaldir) {
  std::vector<std::string> names;
  // A directory that cannot be listed ends this branch without failing the whole repair.
  if (!ReadDirectoryNames(physicaldir, &names)) return true;
  for (const std::string& entry : names) {
    if (!IsDirectoryNotLink(physicaldir + "/" + entry) || InSessionCache(cx.settings.config, physicaldir + "/" + entry))
      continue;
    // The script path goes down, not the physical one, so that each level resolves its private and
    // public names afresh.
    Data* answer = f_fixdirs(cx, dir + "/" + entry);
    bool failed = DataIsError(answer);
    DataFree(answer);
    // The first failure stops the walk; directories made before it stay.
    if (failed) return false;
  }
  return true;
}

}  // namespace

Data* MakeDirectoryInBothTrees(std::string_view publicdir, std::string_view privatedir) {
  bool made_public = MakeDirectory(publicdir);
  bool made_private = MakeDirectory(privatedir);
  return EitherSide(made_public, made_private);
}

Data* sys_md(const FileContext& cx, std::string_view dirname) {
  std::string privatedir, publicdir;
  Data* answer;
  if (!LocalDirectory(cx, dirname, "sysmd", &privatedir, &publicdir, &answer)) return answer;
  // The order changes here: LocalDirectory fills private first, while this call takes public
  // first.
  return MakeDirectoryInBothTrees(publicdir, privatedir);
}

Data* sys_rd(const FileContext& cx, std::string_view dirname) {
  std::string privatedir, publicdir;
  Data* answer;
  if (!LocalDirectory(cx, dirname, "sysrd", &privatedir, &publicdir, &answer)) return answer;
  // Both removals run before the results are joined, so a failure on one side does not keep the
  // other from being tried.
  bool removed_public = RemoveDirectory(cx.settings, publicdir);
  bool removed_private = RemoveDirectory(cx.settings, privatedir);
  return EitherSide(removed_public, removed_private);
}

Data* f_fixdirs(const FileContext& cx, std::string_view directory) {
  ScriptName name = SplitScriptName(cx.settings, cx.files, directory);
  // Nothing is forwarded from here, unlike in sys_md: a name whose `where` is not 0 is an error.
  if (name.where != 0) return DataCreateError();
  std::string privatedir, publicdir;
  awputdir(cx.settings, cx.files, name.local, &privatedir, &publicdir, kKudWrite);
  if (privatedir.empty() || publicdir.empty()) return DataCreateError();
  std::string dir = name.local;
  AddCurrentDirectory(cx.settings, dir);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // This level's missing half is made before the walk goes down, so that a nested directory
  // missing on one side has its parent there. A linked directory counts as present, but the
  // walk does not go through it.
  for (const std::string* side : {&privatedir, &publicdir})
    if (!IsDirectory(*side) && !MakeDirectory(*side)) return DataCreateError();
  // Both sides are walked because each may hold names the other lacks. With only "a" in private
  // and "b" in public, the first walk makes "a" in public and the second makes "b" in private.
  for (const std::string* side : {&privatedir, &publicdir})
    if (IsDirectoryNotLink(*side) && !FixSubdirectories(cx, dir, *side)) return DataCreateError();
  return DataCreateText();
}
