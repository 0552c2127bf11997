// Page text through the scanner and the grammar, as a command-line run of one page.
#include "engine/start.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = FuzzInstallation();
  FuzzWriteFile(root + "/fuzz.html", FuzzText(data, size));
  char program[] = "karvis";
  char page[] = "fuzz.html";
  char* argv[] = {program, page, nullptr};
  // A run that ends normally frees its scopes itself; one cut short is put back by the harness.
  RunUntilExit([&] { startmain(CurrentRun(), 2, argv, nullptr); });
  FuzzResetRun();
  return 0;
}
