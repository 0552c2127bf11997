// SYSUNPACK and SYSUNPACKFILE: a pack's entries written back into the two trees.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "files/pack_format.h"
#include "files/pack_trees.h"
#include "files/packs.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "settings/config.h"

namespace {

struct WantedName {
  std::string name;
  bool found = false;
};

// Where an entry goes: below the roots when its name begins with '/', else below the bases, its
// parent steps folded. False when that leaves a tree or the name holds what the system would read
// differently (a NUL).
bool EntryTargets(const Settings& settings, const TreePair& bases, const std::string& name, TreePair* targets) {
  if (name.find('\0') != std::string::npos) return false;
  TreePair below = Below(settings, bases, name);
  *targets = {FoldParentSteps(below.privatedir), FoldParentSteps(below.publicdir)};
  return InsideTrees(settings, *targets);
}

// The part of a target below its tree's root, without a leading '/'.
std::string BelowRoot(const std::string& target, const std::string& root) {
  std::size_t start = target.find_first_not_of('/', root.size());
  return start == std::string::npos ? std::string() : target.substr(start);
}

// Makes the directory `path` (below the roots) on both trees; "OK" or the message.
std::string AddOnBothTrees(const EngineConfig& c, std::string_view path) {
  std::string made = AddDirectory(c.pathhtml, path);
  if (made == "OK") made = AddDirectory(c.physicalpathpublic, path);
  return made;
}

// The disk an unpack would take, counted before it writes anything: each directory costs a
// block on both trees and each file at least one, so that a pack of a few bytes an entry (or a
// name of many steps) could otherwise take thousands of times its size.
class DiskBudget {
 public:
  DiskBudget(const EngineConfig& c, std::size_t pack_bytes) : c_(c), left_(InputCostBound(pack_bytes) / kBlock) {}

  // Counts the directory `path` (below the roots) and its parents that are missing on a tree;
  // false when that is more than the pack allows.
  bool NeedDirectory(std::string_view path) {
    while (!path.empty()) {
      std::string dir(path);
      if (counted_.count(dir) != 0) return true;
      if (IsDirectory(c_.pathhtml + "/" + dir) && IsDirectory(c_.physicalpathpublic + "/" + dir)) return true;
      if (!Take(2)) return false;
      counted_.insert(std::move(dir));
      std::size_t slash = path.rfind('/');
      path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
    return true;
  }
  bool NeedFile(std::size_t bytes) { return Take(std::max<std::size_t>(1, (bytes + kBlock - 1) / kBlock)); }

 private:
  bool Take(std::size_t blocks) {
    if (blocks > left_) return false;
    left_ -= blocks;
    return true;
  }

  static constexpr std::size_t kBlock = 4096;
  const EngineConfig& c_;
  std::size_t left_;  // in blocks
  std::unordered_set<std::string> counted_;
};

// The directory an entry's unpacking may make: a directory entry's own, or the one that holds
// a file entry, below the roots.
std::string EntryDirectory(const EngineConfig& c, const PackEntry& entry, const TreePair& targets) {
  if (entry.is_dir()) return BelowRoot(targets.privatedir, c.pathhtml);
  bool is_private = entry.kind == "PRIVATE";
  std::string path =
      BelowRoot(is_private ? targets.privatedir : targets.publicdir, is_private ? c.pathhtml : c.physicalpathpublic);
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes one file entry to its target; "OK" or the message.
std::string WriteEntry(const EngineConfig& c, const PackEntry& entry, const TreePair& targets) {
  bool is_private = entry.kind == "PRIVATE";
  const std::string& target = is_private ? targets.privatedir : targets.publicdir;
  auto out = std::make_unique<ReplacingFile>(target);
  if (!out->is_open()) {
    std::string path = BelowRoot(target, is_private ? c.pathhtml : c.physicalpathpublic);
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return Fmt("Can't open file %s", entry.name.c_str());
    std::string made = AddOnBothTrees(c, std::string_view(path).substr(0, slash));
    if (made != "OK") return made;
    out = std::make_unique<ReplacingFile>(target);
    if (!out->is_open()) return Fmt("Can't open file %s", entry.name.c_str());
  }
  if (!out->Write(entry.bytes)) return Fmt("Error(2) writing output file %s", entry.name.c_str());
  if (!out->Commit()) return Fmt("Error(4) writing output file %s", entry.name.c_str());
  return "OK";
}

// The bases entries go below: the current directory, then the directory argument, made on both
// trees.
std::string UnpackBases(const Settings& settings, std::string_view dirname, TreePair* bases) {
  const EngineConfig& c = settings.config;
  std::string current = CurrentRelative(settings);
  if (!current.empty()) {
    std::string made = AddOnBothTrees(c, current);
    if (made != "OK") return made;
  }
  *bases = CurrentBases(settings);
  if (dirname.empty()) return "OK";
  TreePair from = *bases;
  if (dirname[0] == '/') from = {c.pathhtml, c.physicalpathpublic};
  std::string path = FoldParentSteps(dirname.substr(dirname[0] == '/' ? 1 : 0));
  TreePair target = {from.privatedir + "/" + path, from.publicdir + "/" + path};
  if (path.empty()) {
    *bases = std::move(from);
    return "OK";
  }
  if (!InsideTrees(settings, target)) return Fmt("Can't create directory %s", std::string(dirname).c_str());
  std::string made = AddDirectory(from.privatedir, path);
  if (made == "OK") made = AddDirectory(from.publicdir, path);
  if (made != "OK") return made;
  *bases = std::move(target);
  return "OK";
}

std::string Unpack(const FileContext& cx, const Data* packfile, const Data* dirname, const Data* filelist) {
  std::vector<WantedName> wanted;
  if (filelist != nullptr) {
    for (std::size_t i = 0; i < filelist->text.size() && i < static_cast<std::size_t>(filelist->rows); ++i)
      if (filelist->text[i] != "ERROR") wanted.push_back({filelist->text[i]});
  }
  std::string pack;
  if (!ReadPack(PackPhysicalName(cx.settings, cx.files, packfile), &pack))
    return Fmt("Error Opening Packfile:%s", packfile->first().c_str());
  TreePair bases;
  std::string made = UnpackBases(cx.settings, dirname->first(), &bases);
  if (made != "OK") return made;
  PackHeader header;
  PackReader check(pack, PackMessages::kUnpack);
  if (!check.ReadHeader(&header, cx.errors)) return cx.errors.errmsg;
  // A whole pass first: a pack with one bad entry, or one that would take more disk than its size
  // allows, writes nothing.
  const EngineConfig& c = cx.settings.config;
  PackReader reader = check;
  PackEntry entry;
  TreePair targets;
  DiskBudget disk(c, pack.size());
  for (PackReader::Step step; (step = check.Next(&entry, cx.errors)) != PackReader::kEnd;) {
    if (step == PackReader::kBad) return cx.errors.errmsg;
    if (!EntryTargets(cx.settings, bases, entry.name, &targets))
      return Fmt("Bad pack file: %s leads outside the trees", entry.name.c_str());
    bool listed = std::any_of(wanted.begin(), wanted.end(), [&](const WantedName& w) { return w.name == entry.name; });
    bool unpacked = wanted.empty() || (!entry.is_dir() && listed);
    if (unpacked && (!disk.NeedDirectory(EntryDirectory(c, entry, targets)) ||
                     (!entry.is_dir() && !disk.NeedFile(entry.bytes.size()))))
      return Fmt("Bad pack file: it would take more disk than its %zu bytes allow", pack.size());
  }
  while (reader.Next(&entry, cx.errors) == PackReader::kEntry) {
    EntryTargets(cx.settings, bases, entry.name, &targets);
    if (entry.is_dir()) {
      if (!wanted.empty()) continue;
      made = AddOnBothTrees(c, BelowRoot(targets.privatedir, c.pathhtml));
      if (made != "OK") return made;
      continue;
    }
    bool write = wanted.empty();
    for (WantedName& w : wanted) {
      if (w.name == entry.name) write = w.found = true;
    }
    if (!write) continue;
    std::string written = WriteEntry(c, entry, targets);
    if (written != "OK") return written;
  }
  for (const WantedName& w : wanted)
    if (!w.found) return Fmt("%s Not Found", w.name.c_str());
  return "OK";
}

std::string UnpackFile(const FileContext& cx, const Data* packfile, const Data* srcfile, const Data* destfile) {
  std::string pack;
  if (!ReadPack(PackPhysicalName(cx.settings, cx.files, packfile), &pack))
    return Fmt("Error Opening Packfile:%s", packfile->first().c_str());
  PackHeader header;
  PackReader reader(pack, PackMessages::kUnpack);
  if (!reader.ReadHeader(&header, cx.errors)) return cx.errors.errmsg;
  PackEntry entry;
  for (PackReader::Step step; (step = reader.Next(&entry, cx.errors)) != PackReader::kEnd;) {
    if (step == PackReader::kBad) return cx.errors.errmsg;
    if (entry.is_dir() || entry.name != srcfile->first()) continue;
    std::string dest = constructfilename(cx.settings, cx.files, destfile->first(), kKudWrite);
    if (dest.empty()) return Fmt("Error Opening file:%s", destfile->first().c_str());
    ReplacingFile out(dest);
    if (!out.is_open()) return Fmt("Error Opening file:%s", destfile->first().c_str());
    if (!out.Write(entry.bytes) || !out.Commit())
      return Fmt("Error(2) writing output file %s", destfile->first().c_str());
    return "OK";
  }
  return "File not found.";
}

}  // namespace

Data* SysUnPack(const FileContext& cx, Data* packfile, Data* dirname) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  return PackAnswer(Unpack(cx, packfile, dirname, nullptr));
}

Data* SysUnPackFiles(const FileContext& cx, Data* packfile, Data* dirname, Data* filelist) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  return PackAnswer(Unpack(cx, packfile, dirname, filelist));
}

Data* SysUnPackFile(const FileContext& cx, Data* packfile, Data* srcfile, Data* destfile) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  return PackAnswer(UnpackFile(cx, packfile, srcfile, destfile));
}
