#include "core/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"

std::string outputbuffer;
bool header_written = false;
bool use_header_ptr = false;
std::string header_ptr;
void (*unlock_program_hook)() = nullptr;

namespace {
bool output_lost = false;
bool content_type_written = false;
}

void WriteStdout(std::string_view text) {
  if (text.empty() || output_lost) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && errno == EPIPE) output_lost = true;
}

bool OutputLost() { return output_lost; }

void WriteContentTypeLine(std::string_view type) {
  if (content_type_written) return;
  content_type_written = true;
  WriteStdout("Content-type: " + std::string(type) + "\n");
}

void CompleteHeader() {
  if (header_written) return;
  if (!doing_command_line) WriteContentTypeLine();
  if (use_header_ptr) {
    WriteStdout(header_ptr);
    WriteStdout("\n");
  }
  WriteStdout("\n");
  header_written = true;
}

void ExitProcess(int code) {
  std::fflush(stdout);
  std::exit(code);
}

void UnlockProgram() {
  if (unlock_program_hook) unlock_program_hook();
}
