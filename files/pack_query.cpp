// ISPACKFILE, ISINPACKFILE, SYSPACKSTAT and SYSPACKLIST: what a pack holds.
#include <string>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "files/pack_format.h"
#include "files/pack_trees.h"
#include "files/packs.h"
#include "files/sandbox.h"
#include "files/tag_results.h"

namespace {

// The header of the pack, or the message.
bool PackStat(const Settings& settings, Files& files, const Data* packfile, PackHeader* header, std::string* message) {
  std::string physical = PackPhysicalName(settings, files, packfile);
  std::string pack;
  if (!ReadPack(physical, &pack)) {
    *message = Fmt("Error Opening Packfile: %s", packfile->first().c_str());
    return false;
  }
  return PackReader(pack, PackMessages::kUnpack).ReadHeader(header, message);
}

}  // namespace

Data* SysIsPackFile(const Settings& settings, Files& files, Data* packfile) {
  if (InSandbox(files)) return SandboxRefusal();
  PackHeader header;
  std::string message;
  return DataCreateBool(PackStat(settings, files, packfile, &header, &message));
}

Data* SysIsInPackFile(const Settings& settings, Files& files, Data* packfile, Data* filename) {
  if (InSandbox(files)) return SandboxRefusal();
  std::string pack;
  if (!ReadPack(PackPhysicalName(settings, files, packfile), &pack)) return DataCreateFalse();
  PackReader reader(pack, PackMessages::kUnpack);
  PackHeader header;
  PackEntry entry;
  std::string message;
  if (!reader.ReadHeader(&header, &message)) return DataCreateFalse();
  while (reader.Next(&entry, &message) == PackReader::kEntry)
    if (entry.name == filename->first()) return DataCreateTrue();
  return DataCreateFalse();
}

Data* SysPackStat(const Settings& settings, Files& files, Data* packfile) {
  if (InSandbox(files)) return SandboxRefusal();
  PackHeader header;
  std::string message;
  if (!PackStat(settings, files, packfile, &header, &message)) return StatusTable("FALSE", message);
  Data* result = DataSetRowsAndCols(DataCreateText(), 1, 5);
  const PackField order[] = {kPackDefaultDir, kPackIconFile, kPackIconName, kPackHrefName, kPackVersionField};
  for (int row = 0; row < 5; ++row) DataPutIndex(result, 0, row, header[order[row]]);
  return result;
}

Data* SysPackList(const Settings& settings, Files& files, Data* packfile) {
  if (InSandbox(files)) return SandboxRefusal();
  std::string physical = PackPhysicalName(settings, files, packfile);
  std::string pack;
  if (!ReadPack(physical, &pack))
    return StatusTable("FALSE", Fmt("Error Opening Packfile: %s", packfile->first().c_str()));
  PackReader reader(pack, PackMessages::kList);
  PackHeader header;
  std::string message;
  if (!reader.ReadHeader(&header, &message)) return StatusTable("FALSE", message);
  std::vector<PackEntry> entries;
  PackEntry entry;
  for (PackReader::Step step; (step = reader.Next(&entry, &message)) != PackReader::kEnd;) {
    if (step == PackReader::kBad) return StatusTable("FALSE", message);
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
