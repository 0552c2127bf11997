/*
 * Both pushes check their arguments first, and while a check can still fail they return FALSE and
 * the page goes on. Once the header is written there is no way back: the content goes to standard
 * output and ExitProcess ends the run.
 */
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
  // Line breaks are dropped so that the type stays on one header line: "text/html\r\nX: 1" becomes
  // "text/htmlX: 1".
  std::string type;
  for (const char* c = pushtype; *c; ++c)
    if (*c != '\r' && *c != '\n') type += *c;
  return type;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The push is the run's answer: a session the page ended goes before the lock is released.
void LeaveSession(Output& output) {
  output.services.PushSession();
  UnlockProgram(output);
}

}  // namespace

Data* do_filepush(Output& output, const Settings& settings, Files& files, const char* pushfilename,
                  const char* pushtype) {
  if (!Given(pushfilename) || !Given(pushtype)) return DataCreateFalse();
  std::string type = PushType(pushtype);
  // A type made only of line breaks passes Given but is empty by now.
  if (type.empty()) return DataCreateFalse();
  std::string path = constructfilename(settings, files, pushfilename, kKudRead);
  if (path.empty() || !IsRegularFile(path)) return DataCreateFalse();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return DataCreateFalse();
  // The lock is released before the first byte goes out, so a slow client does not keep it held.
  LeaveSession(output);
  WritePushHeader(output, type);
  char block[2048];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) WriteStdout(output, std::string_view(block, got));
  // ExitProcess ends the run without unwinding this function, so the file is closed by hand.
  file.reset();
  ExitProcess(output, 0);
}

Data* do_webpush(Variables& vars, Output& output, const char* pushvarname, const char* pushtype) {
  if (!Given(pushvarname) || !Given(pushtype)) return DataCreateFalse();
  std::string type = PushType(pushtype);
  if (type.empty()) return DataCreateFalse();
  WritePushHeader(output, type);
  Data* value = GetData(vars, pushvarname);
  LeaveSession(output);
  // A value of another type sends the header and no body.
  if (value->type == DATA_TEXT)
    for (const std::string& cell : value->text) WriteStdout(output, cell);
  ExitProcess(output, 0);
}
