// SYSPACK: a pack file of the files and directory trees a one-column table lists.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "files/pack_format.h"
#include "files/pack_trees.h"
#include "files/packs.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "settings/config.h"

namespace {

// One run of the writer: the pack being written and what it has found.
struct PackWriter {
  const Settings* settings = nullptr;
  ReplacingFile* out = nullptr;
  std::vector<std::string> own_names;  // the pack file and its temporary file: never packed
  std::string iconfile;
  std::string hrefname;
  bool icon_found = false;
  bool href_found = false;
  std::string message;

  bool Fail(std::string text) {
    message = std::move(text);
    return false;
  }

  // Entry names go into ';'-ended fields of at most 255 characters.
  bool CheckName(const std::string& name) {
    if (name.size() <= kPackFieldMax && name.find(';') == std::string::npos) return true;
    return Fail(Fmt("Bad Entry Name: %s", name.c_str()));
  }

  bool AddFile(const TreePair& names, const std::string& entry) {
    for (const std::string& own : own_names)
      if (FoldParentSteps(names.privatedir) == own || FoldParentSteps(names.publicdir) == own) return true;
    if (!CheckName(entry)) return false;
    // The bytes are read once, so the size written is the size copied.
    std::string bytes;
    const char* kind = "PRIVATE";
    if (!ReadWholeFile(names.privatedir, bytes)) {
      kind = "PUBLIC";
      if (!ReadWholeFile(names.publicdir, bytes)) return Fail(Fmt("Can't open input file %s", entry.c_str()));
    }
    if (!out->Write(PackEntryHead(entry, kind, bytes.size())) || !out->Write(bytes))
      return Fail("Error writing pack file");
    if (entry == iconfile) icon_found = true;
    if (entry == hrefname) href_found = true;
    return true;
  }

  bool AddDirectory(const TreePair& names, const std::string& entry) {
    if (!CheckName(entry)) return false;
    if (!out->Write(PackEntryHead(entry, "DIR", 0))) return Fail("Error writing pack file");
    std::optional<std::vector<std::string>> privatenames = SortedNames(names.privatedir);
    if (privatenames) {
      for (const std::string& child : *privatenames) {
        TreePair childnames = Child(names, child);
        if (!InsideTrees(*settings, childnames)) continue;  // the session cache is never packed
        bool ok = IsDirectory(childnames.privatedir) || IsDirectory(childnames.publicdir)
                      ? AddDirectory(childnames, entry + "/" + child)
                      : AddFile(childnames, entry + "/" + child);
        if (!ok) return false;
      }
    }
    std::optional<std::vector<std::string>> publicnames = SortedNames(names.publicdir);
    if (publicnames) {
      for (const std::string& child : *publicnames) {
        TreePair childnames = Child(names, child);
        if (!InsideTrees(*settings, childnames)) continue;
        bool ok = true;
        if (IsDirectory(childnames.publicdir)) {
          // The private walk has packed it when the private side holds it as a directory.
          if (!privatenames || !IsDirectory(childnames.privatedir)) ok = AddDirectory(childnames, entry + "/" + child);
        } else if (!IsRegularFile(childnames.privatedir)) {
          ok = AddFile(childnames, entry + "/" + child);
        }
        if (!ok) return false;
      }
    }
    return true;
  }

  // The names of a directory in byte order, so that the same trees give the same pack.
  static std::optional<std::vector<std::string>> SortedNames(const std::string& dir) {
    std::vector<std::string> names;
    if (!ReadDirectoryNames(dir, &names)) return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
  }

  static TreePair Child(const TreePair& names, const std::string& child) {
    return {names.privatedir + "/" + child, names.publicdir + "/" + child};
  }
};

// The header values from the spectable, or the message that refuses it.
std::string ReadSpectable(const Data* spectable, PackHeader* header) {
  if (spectable->cols != 1) return "Bad Spectable Variable: > 1 column";
  static constexpr const char* kNames[] = {"defaultdirname", "iconfile", "iconname", "hrefname"};
  (*header)[kPackVersionField] = kPackVersion;
  for (int row = 0; row < 4; ++row) {
    std::string value = row < spectable->rows ? DataGetIndex(spectable, 0, row) : std::string();
    // A longer value, or one holding the field end, would not read back.
    if (value.size() > kPackFieldMax || value.find(kPackFieldEnd) != std::string::npos)
      return Fmt("Bad Spectable Variable: %s", kNames[row]);
    (*header)[kPackDefaultDir + row] = std::move(value);
  }
  return "OK";
}

std::string Pack(const Settings& settings, Files& files, const Data* packfile, const Data* filetable,
                 const Data* spectable) {
  std::string packname = PackPhysicalName(settings, files, packfile);
  if (packname.empty()) return "Error Opening Packfile: ";
  ReplacingFile out(packname);
  if (!out.is_open()) return Fmt("Error Opening Packfile: %s", packfile->first().c_str());
  PackHeader header;
  std::string spec = ReadSpectable(spectable, &header);
  if (spec != "OK") return spec;
  PackWriter writer;
  writer.settings = &settings;
  writer.out = &out;
  writer.own_names = {FoldParentSteps(packname), FoldParentSteps(out.temporary())};
  writer.iconfile = header[kPackIconFile];
  writer.hrefname = header[kPackHrefName];
  if (!out.Write(PackHeaderBytes(header))) return "Error writing pack file";
  if (filetable->cols != 1) return "Bad Filetable Variable: > 1 column";
  TreePair bases = CurrentBases(settings);
  for (int row = 0; row < filetable->rows; ++row) {
    const std::string& cell = filetable->cell(0, row);
    if (cell.empty()) continue;
    TreePair names = Below(settings, bases, cell);
    if (!InsideTrees(settings, names)) return Fmt("Can't open input file %s", cell.c_str());
    bool isdir = IsDirectory(names.privatedir) || IsDirectory(names.publicdir);
    if (!(isdir ? writer.AddDirectory(names, cell) : writer.AddFile(names, cell))) return writer.message;
  }
  if (!header[kPackIconFile].empty() && !writer.icon_found)
    return Fmt("Icon file '%s' not found", header[kPackIconFile].c_str());
  if (!header[kPackHrefName].empty() && !writer.href_found)
    return Fmt("HREF file '%s' not found", header[kPackHrefName].c_str());
  if (!out.Commit()) return "Error writing pack file";
  return "OK";
}

}  // namespace

Data* SysPack(const FileContext& cx, Data* packfile, Data* filetable, Data* spectable) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  return PackAnswer(Pack(cx.settings, cx.files, packfile, filetable, spectable));
}
