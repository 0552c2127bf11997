// ISPACKFILE, ISINPACKFILE, SYSPACKSTAT and SYSPACKLIST: what a pack holds.
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "files/pack_format.h"
#include "files/pack_trees.h"
#include "files/packs.h"
#include "files/sandbox.h"
#include "files/tag_results.h"

namespace {

// The header of the pack; false with the message in errors.
bool PackStat(const FileContext& cx, const Data* packfile, PackHeader* header) {
  std::string physical = PackPhysicalName(cx.settings, cx.files, packfile);
  std::string pack;
  if (!ReadPack(physical, &pack)) {
    ErrmsgPrintf(cx.errors, "Error Opening Packfile: %s", packfile->first().c_str());
    return false;
  }
  return PackReader(pack, PackMessages::kUnpack).ReadHeader(header, cx.errors);
}

}  // namespace

Data* SysIsPackFile(const FileContext& cx, Data* packfile) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  PackHeader header;
  return DataCreateBool(PackStat(cx, packfile, &header));
}

Data* SysIsInPackFile(const FileContext& cx, Data* packfile, Data* filename) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  std::string pack;
  if (!ReadPack(PackPhysicalName(cx.settings, cx.files, packfile), &pack)) return DataCreateFalse();
  PackReader reader(pack, PackMessages::kUnpack);
  PackHeader header;
  PackEntry entry;
  if (!reader.ReadHeader(&header, cx.errors)) return DataCreateFalse();
  while (reader.Next(&entry, cx.errors) == PackReader::kEntry)
    if (entry.name == filename->first()) return DataCreateTrue();
  return DataCreateFalse();
}

Data* SysPackStat(const FileContext& cx, Data* packfile) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  PackHeader header;
  if (!PackStat(cx, packfile, &header)) return StatusTable("FALSE", cx.errors.errmsg);
  Data* result = DataSetRowsAndCols(DataCreateText(), 1, 5);
  const PackField order[] = {kPackDefaultDir, kPackIconFile, kPackIconName, kPackHrefName, kPackVersionField};
  for (int row = 0; row < 5; ++row) DataPutIndex(result, 0, row, header[order[row]]);
  return result;
}

Data* SysPackList(const FileContext& cx, Data* packfile) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  std::string physical = PackPhysicalName(cx.settings, cx.files, packfile);
  std::string pack;
  if (!ReadPack(physical, &pack))
    return StatusTable("FALSE", Fmt("Error Opening Packfile: %s", packfile->first().c_str()));
  PackReader reader(pack, PackMessages::kList);
  PackHeader header;
  if (!reader.ReadHeader(&header, cx.errors)) return StatusTable("FALSE", cx.errors.errmsg);
  std::vector<PackEntry> entries;
  PackEntry entry;
  for (PackReader::Step step; (step = reader.Next(&entry, cx.errors)) != PackReader::kEnd;) {
    if (step == PackReader::kBad) return StatusTable("FALSE", cx.errors.errmsg);
    entries.push_back(entry);
  }
  if (entries.empty()) return DataCreateText();
  Data* result = DataSetRowsAndCols(DataCreateText(), 3, static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    int row = static_cast<int>(i);
    DataPutIndex(result, 0, row, entries[i].name);
    DataPutIndex(result, 1, row, entries[i].kind);
    DataPutIndex(result, 2, row, entries[i].size);
  }
  return result;
}
