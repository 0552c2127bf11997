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
// The content-type line waits for the next output, so that a push can still put its own in its
// place.
std::string held_content_type;

void Write(std::string_view text) {
  if (text.empty() || output_lost) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && errno == EPIPE) output_lost = true;
}

void SendHeldLine() {
  std::string line;
  line.swap(held_content_type);
  Write(line);
}
}  // namespace

void WriteStdout(std::string_view text) {
  SendHeldLine();
  Write(text);
}

bool OutputLost() { return output_lost; }

void WriteContentTypeLine(std::string_view type) {
  if (content_type_written) return;
  content_type_written = true;
  held_content_type = "Content-type: " + std::string(type) + "\n";
}

void WritePushHeader(std::string_view contenttype) {
  if (header_written) return;
  // A line already sent stays the only one.
  const bool sent = content_type_written && held_content_type.empty();
  held_content_type.clear();
  content_type_written = true;
  if (!sent) Write("Content-type: " + std::string(contenttype) + "\n");
  Write("\n");
  header_written = true;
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

void (*exit_process_hook)(int code) = nullptr;

void ExitProcess(int code) {
  SendHeldLine();
  std::fflush(stdout);
  if (exit_process_hook) exit_process_hook(code);
  std::exit(code);
}

void UnlockProgram() {
  if (unlock_program_hook) unlock_program_hook();
}
