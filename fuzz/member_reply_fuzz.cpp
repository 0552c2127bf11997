// Replies of another member host, as the client reads them: a file block is never longer than
// the reply or the file it claims to come from, and the tables of an operation reply hold only
// bytes the reply has.
#include "core/data.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"
#include "net/member_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string_view body = FuzzText(data, size);
  RunUntilExit([&] {
    std::string block;
    long filelength = -1;
    bool got = ReadBlockReply(CurrentRun().vars, CurrentRun().errors, body, "http://b/req", &block, &filelength);
    if (got && (static_cast<long>(block.size()) > filelength || block.size() > body.size()))
      FuzzFail("a block longer than its reply or its file was taken");
    for (const char* reqtype : {"dbsearch", "putfile"}) {
      Data* out1 = nullptr;
      Data* out2 = nullptr;
      bool read = ReadOperationReply(CurrentRun().vars, CurrentRun().errors, body, reqtype,
                                     {"f", "0123456789", "0", "10", "10"}, "http://b/req", &out1, &out2);
      if (!read && (out1 || out2)) FuzzFail("a failed reply left a table");
      std::size_t cells = 0;
      for (Data* out : {out1, out2}) {
        if (!out) continue;
        for (const std::string& cell : out->text) cells += cell.size();
        DataFree(out);
      }
      if (cells > body.size()) FuzzFail("the tables hold more bytes than the reply");
    }
  });
  return 0;
}
