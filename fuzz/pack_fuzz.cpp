// Pack files: any bytes through the header and entry readers of both kinds, then unpacked and
// listed by the built-ins in a scratch installation. No entry's bytes may lie outside the pack,
// and nothing may be written outside the two trees.
#include <filesystem>
#include <set>

#include "core/data.h"
#include "files/pack_format.h"
#include "files/packs.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"

namespace {

namespace fs = std::filesystem;

void Walk(std::string_view pack, PackMessages messages) {
  PackReader reader(pack, messages);
  PackHeader header;
  PackEntry entry;
  Errors& errors = CurrentRun().errors;
  if (!reader.ReadHeader(&header, errors)) return;
  while (reader.Next(&entry, errors) == PackReader::kEntry) {
    if (entry.bytes.data() < pack.data() || entry.bytes.data() + entry.bytes.size() > pack.data() + pack.size())
      FuzzFail("an entry's bytes lie outside the pack");
  }
}

// The names in a directory.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Empties both trees but for the pack.
void ClearTrees(const std::string& root) {
  for (const char* tree : {"/priv", "/pub"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(root + tree))
      if (e.path().filename() != "in.pak") fs::remove_all(e.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = FuzzTrees();
  std::string_view pack = FuzzText(data, size);
  Walk(pack, PackMessages::kUnpack);
  Walk(pack, PackMessages::kList);
  FuzzWriteFile(root + "/pub/in.pak", pack);
  std::set<std::string> before = Names(root);
  Data* name = DataCreateString("/in.pak");
  Data* dir = DataCreateString("u");
  Run& run = CurrentRun();
  const FileContext cx{run.vars, run.settings, run.files, run.errors};
  for (Data* d : {SysUnPack(cx, name, dir), SysPackList(cx, name), SysPackStat(cx, name)}) DataFree(d);
  DataFree(name);
  DataFree(dir);
  if (Names(root) != before) FuzzFail("an unpacked entry landed outside the trees");
  ClearTrees(root);
  return 0;
}
