// ISPACKFILE, ISINPACKFILE, SYSPACKSTAT and SYSPACKLIST: what a pack holds.
#include <string>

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

// No entry is walked here, so the answer speaks for the header alone. The reason for a FALSE stays
// in cx.errors.
Data* SysIsPackFile(const FileContext& cx, Data* packfile) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  PackHeader header;
  return DataCreateBool(PackStat(cx, packfile, &header));
}

// Compares names byte for byte in pack order and ignores the entry's kind, so the name of a
// directory entry matches too. An unreadable pack or a bad header gives FALSE.
Data* SysIsInPackFile(const FileContext& cx, Data* packfile, Data* filename) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  std::string pack;
  if (!ReadPack(PackPhysicalName(cx.settings, cx.files, packfile), &pack)) return DataCreateFalse();
  PackReader reader(pack, PackMessages::kUnpack);
  PackHeader header;
  PackEntry entry;
  if (!reader.ReadHeader(&header, cx.errors)) return DataCreateFalse();
  // Ends on a bad entry as well as at the end of the pack: damage before the wanted name gives
  // FALSE, damage after it goes unnoticed.
  while (reader.Next(&entry, cx.errors) == PackReader::kEntry)
    if (entry.name == filename->first()) return DataCreateTrue();
  return DataCreateFalse();
}

Data* SysPackStat(const FileContext& cx, Data* packfile) {
  if (InSandbox(cx.files)) return SandboxRefusal();
  PackHeader header;
  if (!PackStat(cx, packfile, &header)) return StatusTable("FALSE", cx.errors.errmsg);
  Data* result = DataSetRowsAndCols(DataCreateText(), 1, 5);
  // This array fixes the row order, whatever the numbering of PackField. Its length, the loop
  // bound and the row count above must change together.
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
  // Counted first, so that the table is all the listing holds; a pack of more entries than a
  // table has rows is refused, not listed in part.
  const PackReader start = reader;
  PackEntry entry;
  std::size_t count = 0;
  // count holds the entries accepted before this one, so exactly kMaxRows entries pass and the
  // next one is refused.
  for (PackReader::Step step; (step = reader.Next(&entry, cx.errors)) != PackReader::kEnd; ++count) {
    if (step == PackReader::kBad) return StatusTable("FALSE", cx.errors.errmsg);
    if (count == static_cast<std::size_t>(kMaxRows))
      return StatusTable("FALSE", Fmt("Packfile has more than %d entries: %s", kMaxRows, packfile->first().c_str()));
  }
  // A pack with a header and no entries gives an empty value, not a failure table.
  if (count == 0) return DataCreateText();
  Data* result = DataSetRowsAndCols(DataCreateText(), 3, static_cast<int>(count));
  // Back to the first entry. The same bytes have just passed the counting walk, so this one meets
  // no bad entry and row stays below count.
  reader = start;
  for (int row = 0; reader.Next(&entry, cx.errors) == PackReader::kEntry; ++row) {
    // The moves leave entry's strings unspecified; nothing may read them until Next has filled
    // them again.
    DataPutIndexNoCopy(result, 0, row, std::move(entry.name));
    DataPutIndexNoCopy(result, 1, row, std::move(entry.kind));
    DataPutIndexNoCopy(result, 2, row, std::move(entry.size));
  }
  return result;
}
