#include "files/file_push.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/data.h"
#include "core/output.h"
#include "core/variables.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

bool Given(const char* text) { return text && *text; }

// The content type as a header line may carry it; empty when nothing is left.
std::string PushType(const char* pushtype) {
  std::string type;
  for (const char* c = pushtype; *c; ++c)
    if (*c != '\r' && *c != '\n') type += *c;
  return type;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Data* do_filepush(const Settings& settings, const char* pushfilename, const char* pushtype) {
  if (!Given(pushfilename) || !Given(pushtype)) return DataCreateFalse();
  std::string type = PushType(pushtype);
  if (type.empty()) return DataCreateFalse();
  std::string path = constructfilename(settings, pushfilename, kKudRead);
  if (path.empty() || !IsRegularFile(path)) return DataCreateFalse();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return DataCreateFalse();
  UnlockProgram();
  WritePushHeader(type);
  char block[2048];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) WriteStdout(std::string_view(block, got));
  file.reset();
  ExitProcess(0);
}

Data* do_webpush(const char* pushvarname, const char* pushtype) {
  if (!Given(pushvarname) || !Given(pushtype)) return DataCreateFalse();
  std::string type = PushType(pushtype);
  if (type.empty()) return DataCreateFalse();
  WritePushHeader(type);
  Data* value = GetData(pushvarname, "do_webpush");
  UnlockProgram();
  if (value->type == DATA_TEXT)
    for (const std::string& cell : value->text) WriteStdout(cell);
  ExitProcess(0);
}
