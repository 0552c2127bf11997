// Database files of any bytes under a fixed schema: the first four bytes (little-endian) give
// how many of the rest are the data file, the others are the index. Status, searches plain and
// sorted, a record read, and the checker must answer without reading outside what they hold.
#include <cstdio>
#include <filesystem>

#include "core/data.h"
#include "database/db_builtins.h"
#include "database/db_checker.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"

namespace {

Data* Text(std::string_view text) { return DataCreateString(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = FuzzTrees();
  const std::string stem = root + "/priv/f";
  static const bool schema = [&] {
    FuzzWriteFile(stem + ".conf", "WHO,STR,Y,10\nAGE,INT,Y,3\nNOTE,STR,N,20\nTAGS,GRP,WHO\n");
    return true;
  }();
  (void)schema;
  if (size < 4) return 0;
  std::size_t dblength =
      (data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::size_t>(data[3]) << 24) % (size - 3);
  std::string_view rest = FuzzText(data + 4, size - 4);
  // A run cut short may leave its lock files and work files: every run starts without them.
  for (const char* ext : {"db2", "id2", "tdb", "tdx", "wuk", "ulk", "wlk", "lck"})
    std::remove((stem + "." + ext).c_str());
  FuzzWriteFile(stem + ".db", rest.substr(0, dblength));
  FuzzWriteFile(stem + ".idx", rest.substr(dblength));
  Data* name = Text("f");
  RunUntilExit([&] {
    Database& db = CurrentRun().db;
    DataFree(DBStatus(DbContext{CurrentRun().vars, db, CurrentRun().settings, CurrentRun().files, CurrentRun().errors},
                      name));
    for (const char* sort : {"", "WHO", "AGE"}) {
      Data* query = Text("AGE > 3 OR WHO ~ A AND NOT NOTE = x");
      Data* args[] = {Text("1"), Text("20"), Text(sort), Text("N"), Text(""), Text("")};
      DataFree(
          DBSearch(DbContext{CurrentRun().vars, db, CurrentRun().settings, CurrentRun().files, CurrentRun().errors},
                   name, query, args[0], args[1], args[2], args[3], args[4], args[5]));
      for (Data* d : args) DataFree(d);
      DataFree(query);
    }
    Data* record = Text("1");
    Data* flag = Text("CURR");
    Data* net = Text("");
    DataFree(DBGetRec(DbContext{CurrentRun().vars, db, CurrentRun().settings, CurrentRun().files, CurrentRun().errors},
                      name, record, flag, net));
    for (Data* d : {record, flag, net}) DataFree(d);
  });
  DataFree(name);
  (void)CheckDatabase(stem);
  return 0;
}
