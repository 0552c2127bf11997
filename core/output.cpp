/*
 * Sends the answer to standard output and tracks how far its header has gone. A content-type line
 * is held until the next output, so WritePushHeader can still replace it, while WriteStdout sends
 * it ahead of its own text. header_written lets the header be completed once, and output_lost
 * turns later writes into nothing.
 */
#include "core/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"

namespace {
void Write(Output& output, std::string_view text) {
  if (text.empty() || output.output_lost) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && errno == EPIPE) output.output_lost = true;
}

void SendHeldLine(Output& output) {
  std::string line;
  // The swap empties the field before writing, so the line goes out at most once.
  line.swap(output.held_content_type);
  Write(output, line);
}
}  // namespace

std::string EngineHeaderLines(const Output& output) {
  std::string lines(output.no_referrer ? "Referrer-Policy: no-referrer\n" : "Referrer-Policy: same-origin\n");
  if (output.sandboxed)
    lines +=
        "Content-Security-Policy: sandbox allow-scripts allow-forms allow-popups allow-modals allow-downloads "
        "allow-top-navigation-by-user-activation\n";
  return lines + output.engine_header_lines;
}

void WriteStdout(Output& output, std::string_view text) {
  SendHeldLine(output);
  Write(output, text);
}

bool OutputLost(const Output& output) { return output.output_lost; }

void WriteContentTypeLine(Output& output, std::string_view type) {
  if (output.content_type_written) return;
  output.content_type_written = true;
  output.held_content_type = "Content-type: " + std::string(type) + "\n";
}

void WritePushHeader(Output& output, std::string_view contenttype) {
  if (output.header_written) return;
  // A line already sent stays the only one.
  const bool sent = output.content_type_written && output.held_content_type.empty();
  // Cleared only after `sent` was worked out, which reads this field: an empty one with the flag
  // set means the line has already gone out.
  output.held_content_type.clear();
  output.content_type_written = true;
  if (!sent) Write(output, "Content-type: " + std::string(contenttype) + "\n");
  Write(output, EngineHeaderLines(output));
  Write(output, "\n");
  output.header_written = true;
}

void CompleteHeader(Output& output, const Errors& errors) {
  if (output.header_written) return;
  // A command-line run gets no engine header lines, but still the page's own ones and the empty
  // line.
  if (!errors.doing_command_line) {
    WriteContentTypeLine(output);
    WriteStdout(output, EngineHeaderLines(output));
  }
  if (output.use_header_ptr) {
    WriteStdout(output, output.header_ptr);
    WriteStdout(output, "\n");
  }
  WriteStdout(output, "\n");
  output.header_written = true;
}

void EndAnswer(Output& output) {
  SendHeldLine(output);
  // The flush must come before descriptor 1 is redirected, or buffered text would end up in
  // /dev/null.
  std::fflush(stdout);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  output.output_lost = true;
}

void ExitProcess(Output& output, int code) {
  SendHeldLine(output);
  std::fflush(stdout);
  // Called after the flush because it may throw instead of returning, and the answer is out by
  // then.
  output.services.Ending(code);
  std::exit(code);
}

void UnlockProgram(Output& output) { output.services.UnlockProgram(); }
