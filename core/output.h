// The response: the CGI header state, the buffered page and the process exit.
#pragma once

#include <string>
#include <string_view>

extern std::string outputbuffer;  // the page produced so far
extern bool header_written;       // the empty line after the header lines has been sent
extern bool use_header_ptr;       // header_ptr holds header lines the page set
extern std::string header_ptr;

void WriteStdout(std::string_view text);
// The client went away: the output ends quietly, and the run ends as it otherwise would.
bool OutputLost();
// "Content-type: " with the type and a line feed, once per run. A run that has written none by
// the time its header is completed gets the text/html one there: every answer has its type.
void WriteContentTypeLine(std::string_view type = "text/html");
// A push's header: its content-type line (`contenttype` holds no CR or LF) in place of one still
// waiting to be sent, and the empty line; nothing once the header is complete.
void WritePushHeader(std::string_view contenttype);
// Sends the content-type line when none was sent, the stored header lines (if any) and the
// empty line, once.
void CompleteHeader();
// Flushes standard output and ends the process.
[[noreturn]] void ExitProcess(int code);
// A harness that runs the engine inside its own process (the fuzz targets) sets this to leave
// the run instead; it must not return (it throws).
extern void (*exit_process_hook)(int code);

// Releases the session lock before the process ends; the session code installs it.
extern void (*unlock_program_hook)();
void UnlockProgram();
