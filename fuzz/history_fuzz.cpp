// The session history: an index (.a) and link records (.b) of any bytes, a page view and a link
// code looked up in them, and the record found decoded.
#include <fuzzer/FuzzedDataProvider.h>

#include "engine/history.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = FuzzInstallation();
  FuzzedDataProvider input(data, size);
  Session& session = CurrentRun().session;
  session.sessionnumber = input.ConsumeIntegralInRange<long>(0, 8);
  std::string code = input.ConsumeRandomLengthString(16);
  std::string index = input.ConsumeRandomLengthString(256);
  std::string records = input.ConsumeRemainingBytesAsString();
  session.sessionheader = SessionFileName(root, "1", ".a");
  session.sessiondata = SessionFileName(root, "1", ".b");
  FuzzWriteFile(session.sessionheader, index);
  FuzzWriteFile(session.sessiondata, records);
  RunUntilExit([&] {
    if (get_ifileln(CurrentRun(), code, session.sessionnumber) == 0) DecodeLinkRecord(session.ifileln);
  });
  return 0;
}
