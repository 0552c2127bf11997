#include "core/output.h"

#include <cstdio>
#include <cstdlib>

std::string outputbuffer;
bool header_written = false;
bool use_header_ptr = false;
std::string header_ptr;
void (*unlock_program_hook)() = nullptr;

namespace {
std::string held_header_line;

void Write(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}
}  // namespace

void WriteStdout(std::string_view text) {
  if (!held_header_line.empty()) {
    Write(held_header_line);
    held_header_line.clear();
  }
  Write(text);
}

void HoldHeaderLine(std::string_view line) { held_header_line = line; }

void WritePushHeader(std::string_view contenttype) {
  if (header_written) return;
  held_header_line.clear();
  Write("Content-type: ");
  Write(contenttype);
  Write("\n\n");
  header_written = true;
}

void CompleteHeader() {
  if (header_written) return;
  if (use_header_ptr) {
    WriteStdout(header_ptr);
    WriteStdout("\n");
  }
  WriteStdout("\n");
  header_written = true;
}

void ExitProcess(int code) {
  WriteStdout({});
  std::fflush(stdout);
  std::exit(code);
}

void UnlockProgram() {
  if (unlock_program_hook) unlock_program_hook();
}
