// The path resolver: maps a script path to one physical name in the private or the public tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_fold.h"
#include "settings/settings.h"

struct Files;

// Longest physical name the resolver hands out.
constexpr std::size_t kMaxPhysicalName = 256;

// The physical name of a script path (kud_access_type: kKudRead or kKudWrite). Fatal for a
// name that leaves both trees and, through check_kud_access, for one the sandbox forbids. An
// empty result names no file (its physical form would be too long): the caller answers as
// for a file that cannot be opened.
std::string constructfilename(const Settings& settings, Files& files, std::string_view infilename, int kud_access_type);

// The physical name constructfilename gives a script path that names an existing file on its
// side; empty when none does (no directory is looked at for a new file's place).
std::string ExistingFileName(const Settings& settings, Files& files, std::string_view infilename, int kud_access_type);

// ExistingFileName of the stem followed by each suffix (an extension: no '/', ':' or blank), the
// stem resolved once for all of them: one empty name for each that names no file. None when a
// look could not tell (it failed otherwise than for a name that is not there).
std::optional<std::vector<std::string>> ExistingFileNames(const Settings& settings, Files& files, std::string_view stem,
                                                          const std::vector<std::string>& suffixes,
                                                          int kud_access_type);

// The names ExistingFileNames tests for files of the stem and suffixes, each as myisfile opens
// it; none when some name takes more than those tests (a stem ending in "." or "..", a name
// given with a root's text). They stay the names while the settings do.
std::optional<std::vector<std::string>> ExistingFileProbes(const Settings& settings, std::string_view stem,
                                                           const std::vector<std::string>& suffixes);
// True when no name of ExistingFileProbes names a file: ExistingFileNames then finds none.
// False when one does, when a look could not tell, or when only the whole resolution can tell
// (a sandbox, held uploads).
bool NoFileAtProbes(Files& files, const std::vector<std::string>& probes);

// The side choice of constructfilename, without the tree test.
std::string constructfilename1(const Settings& settings, Files& files, std::string_view infilename,
                               int kud_access_type);

// 1 when the script path belongs to the private side, 0 for the public side. Runs the
// sandbox test on the name's candidates on both sides.
short checkisprivate(const Settings& settings, Files& files, std::string_view infilename, int kud_access_type);

// The private and the public physical name of a directory; both empty for a name that climbs
// out of the trees or is too long. Runs the sandbox test on both names.
void awputdir(const Settings& settings, Files& files, std::string_view dirname, std::string* privatedir,
              std::string* publicdir, int kud_access_type);

// `name` is `root` or lies below it: the root text is followed by '/' or the end.
bool LiesInTree(std::string_view name, std::string_view root);

// A physical name as messages name it: its script path ("/data/x.txt") in the private or the
// public tree; a name outside both by its last part alone, never by where it lies on the server.
std::string ScriptPathOf(const Settings& settings, std::string_view physical);
// A message with every physical name below a tree's root shortened to its script path.
std::string ScriptPathsIn(const Settings& settings, std::string_view message);

// The physical name is, or leads through its links into, the session cache (a loop of links
// counts too). No file built-in reaches it: it is refused as a name outside the trees.
bool InSessionCache(const EngineConfig& c, std::string_view physical);

// The physical name is a tree's root (the private, the public or the session cache's), the
// private tree's system folder or its conf folder, or a folder holding one, by where it leads:
// no built-in moves, renames or removes it.
bool HoldsEngineFolder(const EngineConfig& c, std::string_view physical);

// The physical name lies in the private or the public tree, and not in the session cache.
bool InFileTrees(const EngineConfig& c, std::string_view physical);
