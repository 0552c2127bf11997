/*
 * Turns names into pairs of paths, one on each tree, and supplies the directory making, pack
 * reading and answers that the pack built-ins share. CurrentBases gives the starting pair and
 * Below hangs a name on it. Below does not fold parent steps, so its pair has to pass InsideTrees
 * before files are touched. Nothing is kept between calls.
 */
#include "files/pack_trees.h"

#include <sys/stat.h>

#include "core/data.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "platform/files.h"
#include "settings/config.h"
#include "settings/current_directory.h"

// "/shop/img/" has start 1 and end 8, which gives "shop/img"; an empty or all-slash directory
// gives "".
std::string CurrentRelative(const Settings& settings) {
  std::string current;
  AddCurrentDirectory(settings, current);
  std::size_t start = current.find_first_not_of('/');
  if (start == std::string::npos) return std::string();
  std::size_t end = current.find_last_not_of('/');
  return current.substr(start, end - start + 1);
}

TreePair CurrentBases(const Settings& settings) {
  const EngineConfig& c = settings.config;
  std::string relative = CurrentRelative(settings);
  if (relative.empty()) return {c.pathhtml, c.physicalpathpublic};
  return {c.pathhtml + "/" + relative, c.physicalpathpublic + "/" + relative};
}

// Tries the last step first and climbs only when that fails: for "a/b/c" with just "a" present,
// the call for "a/b" makes it, then "c" is tried again. Parents already made stay when a later
// step fails.
std::string AddDirectory(const std::string& base, std::string_view path) {
  std::string full = base + "/" + std::string(path);
  if (IsDirectory(full)) return "OK";
  std::string shown(path);
  struct stat st {};
  // lstat does not follow links, so a link that leads nowhere also counts as taken.
  if (::lstat(full.c_str(), &st) == 0) return Fmt("Can't create directory %s, it's already a file.", shown.c_str());
  if (::mkdir(full.c_str(), 0777) == 0) return "OK";
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return Fmt("Can't create directory %s", shown.c_str());
  std::string parent = AddDirectory(base, path.substr(0, slash));
  if (parent != "OK") return parent;
  if (::mkdir(full.c_str(), 0777) == 0) return "OK";
  return Fmt("Can't create directory %s", shown.c_str());
}

TreePair Below(const Settings& settings, const TreePair& base, std::string_view name) {
  const EngineConfig& c = settings.config;
  if (!name.empty() && name[0] == '/')
    return {c.pathhtml + std::string(name), c.physicalpathpublic + std::string(name)};
  return {base.privatedir + "/" + std::string(name), base.publicdir + "/" + std::string(name)};
}

bool InsideTrees(const Settings& settings, const TreePair& dirs) {
  const EngineConfig& c = settings.config;
  // Only these copies are folded; the caller's pair keeps its parent steps.
  std::string privatedir = FoldParentSteps(dirs.privatedir), publicdir = FoldParentSteps(dirs.publicdir);
  return LiesInTree(privatedir, c.pathhtml) && LiesInTree(publicdir, c.physicalpathpublic) &&
         !InSessionCache(c, privatedir) && !InSessionCache(c, publicdir);
}

// A name outside the trees is fatal in constructfilename; one that is too long comes back empty,
// which ReadPack reports as false.
std::string PackPhysicalName(const Settings& settings, Files& files, const Data* packfile) {
  return constructfilename(settings, files, packfile->first(), kKudWrite);
}

bool ReadPack(const std::string& physical, std::string* bytes) {
  return !physical.empty() && ReadWholeFile(physical, *bytes);
}

Data* PackAnswer(std::string_view message) {
  return message == "OK" ? StatusTable("TRUE", "OK") : StatusTable("FALSE", message);
}

Data* SandboxRefusal() { return DataCreateFalse(); }
