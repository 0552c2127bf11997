// SYSUNPACK and SYSUNPACKFILE: a pack's entries written back into the two trees.
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "settings/config.h"
#include "files/pack_format.h"
#include "files/pack_trees.h"
#include "files/packs.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/replacing_file.h"

namespace {

struct WantedName {
  std::string name;
  bool found = false;
};

// Writes one file entry; "OK" or the message.
std::string WriteEntry(const TreePair& bases, const PackEntry& entry, const std::string& folded) {
  const std::string& base = entry.kind == "PRIVATE" ? bases.privatedir : bases.publicdir;
  std::string target = base + "/" + folded;
  auto out = std::make_unique<ReplacingFile>(target);
  if (!out->is_open()) {
    std::size_t slash = folded.rfind('/');
    if (slash == std::string::npos) return Fmt("Can't open file %s", entry.name.c_str());
    std::string made = AddDirectory(bases.privatedir, std::string_view(folded).substr(0, slash));
    if (made == "OK") made = AddDirectory(bases.publicdir, std::string_view(folded).substr(0, slash));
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
    std::string made = AddDirectory(c.pathhtml, current);
    if (made == "OK") made = AddDirectory(c.physicalpathpublic, current);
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

std::string Unpack(const Settings& settings, Files& files, const Data* packfile, const Data* dirname, const Data* filelist) {
  std::vector<WantedName> wanted;
  if (filelist != nullptr) {
    for (std::size_t i = 0; i < filelist->text.size() && i < static_cast<std::size_t>(filelist->rows); ++i)
      if (filelist->text[i] != "ERROR") wanted.push_back({filelist->text[i]});
  }
  std::string pack;
  if (!ReadPack(PackPhysicalName(settings, files, packfile), &pack))
    return Fmt("Error Opening Packfile:%s", packfile->first().c_str());
  TreePair bases;
  std::string made = UnpackBases(settings, dirname->first(), &bases);
  if (made != "OK") return made;
  PackHeader header;
  std::string message;
  PackReader check(pack, PackMessages::kUnpack);
  if (!check.ReadHeader(&header, &message)) return message;
  // A whole pass first: a pack with one bad entry writes nothing.
  PackReader reader = check;
  PackEntry entry;
  std::string folded;
  for (PackReader::Step step; (step = check.Next(&entry, &message)) != PackReader::kEnd;) {
    if (step == PackReader::kBad) return message;
    if (!FoldedEntryName(entry.name, &folded) || !InsideTrees(settings, {bases.privatedir + "/" + folded, bases.publicdir + "/" + folded}))
      return "Bad pack file(1)";
  }
  while (reader.Next(&entry, &message) == PackReader::kEntry) {
    FoldedEntryName(entry.name, &folded);
    if (entry.is_dir()) {
      if (!wanted.empty()) continue;
      made = AddDirectory(bases.privatedir, folded);
      if (made == "OK") made = AddDirectory(bases.publicdir, folded);
      if (made != "OK") return made;
      continue;
    }
    bool write = wanted.empty();
    for (WantedName& w : wanted) {
      if (w.name == entry.name) write = w.found = true;
    }
    if (!write) continue;
    std::string written = WriteEntry(bases, entry, folded);
    if (written != "OK") return written;
  }
  for (const WantedName& w : wanted)
    if (!w.found) return Fmt("%s Not Found", w.name.c_str());
  return "OK";
}

std::string UnpackFile(const Settings& settings, Files& files, const Data* packfile, const Data* srcfile, const Data* destfile) {
  std::string pack;
  if (!ReadPack(PackPhysicalName(settings, files, packfile), &pack))
    return Fmt("Error Opening Packfile:%s", packfile->first().c_str());
  PackHeader header;
  std::string message;
  PackReader reader(pack, PackMessages::kUnpack);
  if (!reader.ReadHeader(&header, &message)) return message;
  PackEntry entry;
  for (PackReader::Step step; (step = reader.Next(&entry, &message)) != PackReader::kEnd;) {
    if (step == PackReader::kBad) return message;
    if (entry.is_dir() || entry.name != srcfile->first()) continue;
    std::string dest = constructfilename(settings, files, destfile->first(), kKudWrite);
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

Data* SysUnPack(const Settings& settings, Files& files, Data* packfile, Data* dirname) {
  if (InSandbox(files)) return SandboxRefusal();
  return PackAnswer(Unpack(settings, files, packfile, dirname, nullptr));
}

Data* SysUnPackFiles(const Settings& settings, Files& files, Data* packfile, Data* dirname, Data* filelist) {
  if (InSandbox(files)) return SandboxRefusal();
  return PackAnswer(Unpack(settings, files, packfile, dirname, filelist));
}

Data* SysUnPackFile(const Settings& settings, Files& files, Data* packfile, Data* srcfile, Data* destfile) {
  if (InSandbox(files)) return SandboxRefusal();
  return PackAnswer(UnpackFile(settings, files, packfile, srcfile, destfile));
}
