/*
 * Runs one command line through an installed runner and answers with its output as text. One
 * temporary file serves both ways: the command is written to it first, and after the run it is
 * read back whole. A run that does not exit by itself, or leaves no file, yields an error value;
 * the other file failures go to exit_message.
 */
#include "library/command_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "platform/process_runner.h"
#include "settings/config.h"
#include "settings/settings.h"

Data* RunSystemProgram(const Settings& settings, const std::string& tempfile, std::string_view programname,
                       int usesystemdir, int timeout_seconds) {
  ::unlink(tempfile.c_str());
  std::string command =
      usesystemdir ? settings.config.systemdirectory + "/" + std::string(programname) : std::string(programname);
  std::string runner = settings.config.pathcgi + "/spawn";
  {
    std::FILE* out = std::fopen(tempfile.c_str(), "wb");
    // The lines below use the stream at once, so they rely on exit_message not returning.
    if (!out) exit_message(Fmt("Can't Open Temp File - %s", FileNameInMessage(tempfile).c_str()));
    bool written = std::fwrite(command.data(), 1, command.size(), out) == command.size();
    // fclose stands first so that the stream is closed even after a short write; its own failure
    // counts too, since buffered bytes may reach the file only then.
    if (std::fclose(out) != 0 || !written)
      exit_message(Fmt("Can't Open Temp File - %s", FileNameInMessage(tempfile).c_str()));
  }
  RunResult run = RunProgram({runner, tempfile, command}, timeout_seconds);
  if (run.outcome != RunOutcome::kExited) {
    ::unlink(tempfile.c_str());
    return DataCreateError();
  }
  std::FILE* in = std::fopen(tempfile.c_str(), "rb");
  if (!in) return DataCreateError();
  struct stat status {};
  if (::fstat(::fileno(in), &status) != 0) {
    std::fclose(in);
    exit_message("Error return temp file size");
  }
  // The output is read within the file's size and the allocation bound.
  std::size_t size = static_cast<std::size_t>(status.st_size);
  CheckAllocation(size, "RunSystemProgram");
  std::string output(size, '\0');
  std::size_t got = size ? std::fread(output.data(), 1, size, in) : 0;
  std::fclose(in);
  if (got != size) exit_message("Could Not Read In Temp File");
  // The answer stops at the first NUL byte: 10 bytes with a NUL at index 4 give 4 characters.
  std::size_t end = output.find('\0');
  if (end != std::string::npos) output.resize(end);
  ::unlink(tempfile.c_str());
  return DataCreateString(output);
}

Data* f_karvisserver() { return DataCreateString("WIN"); }
