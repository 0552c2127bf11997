// Pack files: any bytes through the header and entry readers of both kinds, then unpacked and
// listed by the built-ins in a scratch installation. No entry's bytes may lie outside the pack,
// and nothing may be written outside the directory unpacked into.
#include <filesystem>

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
  std::string message;
  if (!reader.ReadHeader(&header, &message)) return;
  while (reader.Next(&entry, &message) == PackReader::kEntry) {
    if (entry.bytes.data() < pack.data() || entry.bytes.data() + entry.bytes.size() > pack.data() + pack.size())
      FuzzFail("an entry's bytes lie outside the pack");
  }
}

// Everything in both trees but the pack and the directory unpacked into.
bool OnlyThePackAndTheTarget(const std::string& root) {
  for (const char* tree : {"/priv", "/pub"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(root + tree)) {
      std::string name = e.path().filename().string();
      if (name != "u" && name != "in.pak") return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = FuzzTrees();
  std::string_view pack = FuzzText(data, size);
  Walk(pack, PackMessages::kUnpack);
  Walk(pack, PackMessages::kList);
  FuzzWriteFile(root + "/pub/in.pak", pack);
  Data* name = DataCreateString("/in.pak");
  Data* dir = DataCreateString("u");
  for (Data* d : {SysUnPack(CurrentRun().settings, CurrentRun().files, name, dir), SysPackList(CurrentRun().settings, CurrentRun().files, name), SysPackStat(CurrentRun().settings, CurrentRun().files, name)}) DataFree(d);
  DataFree(name);
  DataFree(dir);
  if (!OnlyThePackAndTheTarget(root)) FuzzFail("an unpacked entry landed outside its directory");
  fs::remove_all(root + "/priv/u");
  fs::remove_all(root + "/pub/u");
  return 0;
}
