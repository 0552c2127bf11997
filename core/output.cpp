#include "core/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::string outputbuffer;
bool header_written = false;
bool use_header_ptr = false;
std::string header_ptr;
void (*unlock_program_hook)() = nullptr;

namespace {
bool output_lost = false;
}

void WriteStdout(std::string_view text) {
  if (text.empty() || output_lost) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && errno == EPIPE) output_lost = true;
}

bool OutputLost() { return output_lost; }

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
  std::fflush(stdout);
  std::exit(code);
}

void UnlockProgram() {
  if (unlock_program_hook) unlock_program_hook();
}
