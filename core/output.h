// The response: the CGI header state, the buffered page and the process exit.
#pragma once

#include <string>
#include <string_view>

extern std::string outputbuffer;  // the page produced so far
extern bool header_written;       // the empty line after the header lines has been sent
extern bool use_header_ptr;       // header_ptr holds header lines the page set
extern std::string header_ptr;

void WriteStdout(std::string_view text);
// Holds a header line back until the next output, so that a push can still put its own
// content type in its place.
void HoldHeaderLine(std::string_view line);
// A push's header: its content-type line (`contenttype` holds no CR or LF) replaces the held
// one and ends the header, unless the header is already out.
void WritePushHeader(std::string_view contenttype);
// Sends the stored header lines (if any) and the empty line, once.
void CompleteHeader();
// Flushes standard output and ends the process.
[[noreturn]] void ExitProcess(int code);

// Releases the session lock before the process ends; the session code installs it.
extern void (*unlock_program_hook)();
void UnlockProgram();
