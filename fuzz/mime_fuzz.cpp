// A stored mail message taken apart as NETMAILUNPACK does, its parts written beside it, and the
// two body decoders on the same bytes.
#include <filesystem>

#include "core/data.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"
#include "net/mime_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string& root = []() -> const std::string& {
    const std::string& trees = FuzzTrees();
    std::filesystem::create_directories(trees + "/priv/box");
    return trees;
  }();
  std::string_view bytes = FuzzText(data, size);
  FuzzWriteFile(root + "/priv/box/msg.txt", bytes);
  (void)DecodeStandardBase64(bytes);
  (void)DecodeQuotedPrintable(bytes);
  Data* file = DataCreateString("msg.txt");
  Data* dir = DataCreateString("/box");
  RunUntilExit([&] { DataFree(do_netmailparse(CurrentRun().settings, CurrentRun().files, file, dir)); });
  DataFree(file);
  DataFree(dir);
  return 0;
}
