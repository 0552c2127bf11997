// The response: the CGI header state, the buffered page and the process exit.
#pragma once

#include <string>
#include <string_view>

// The run's answer as far as it has gone.
struct Errors;

struct Output {
  std::string outputbuffer;           // the page produced so far
  bool header_written = false;        // the empty line after the header lines has been sent
  bool use_header_ptr = false;        // header_ptr holds header lines the page set
  std::string header_ptr;             // the header lines the page set
  std::string engine_header_lines;    // header lines of the engine's own, each ended by a line feed
  bool output_lost = false;           // a write found the client gone
  bool content_type_written = false;  // the content-type line is sent or held
  // The content-type line waits for the next output, so that a push can still put its own in
  // its place.
  std::string held_content_type;
};

// The fatal exit's way to the run's output, which it cannot be handed; start-up sets it.
extern Output& (*run_output_hook)();
Output& RunOutput();

// Every answer a browser shows keeps the session token in its address: a link to another site
// must not hand it over.
constexpr std::string_view kReferrerPolicyLine = "Referrer-Policy: same-origin\n";

void WriteStdout(Output& output, std::string_view text);
// The client went away: the output ends quietly, and the run ends as it otherwise would.
bool OutputLost(const Output& output);
// "Content-type: " with the type and a line feed, once per run. A run that has written none by
// the time its header is completed gets the text/html one there: every answer has its type.
void WriteContentTypeLine(Output& output, std::string_view type = "text/html");
// A push's header: its content-type line (`contenttype` holds no CR or LF) in place of one still
// waiting to be sent, and the empty line; nothing once the header is complete.
void WritePushHeader(Output& output, std::string_view contenttype);
// Sends the content-type line when none was sent, the stored header lines (if any) and the
// empty line, once.
void CompleteHeader(Output& output, const Errors& errors);
// Sends the held content-type line, flushes standard output and ends the process.
[[noreturn]] void ExitProcess(Output& output, int code);
// A harness that runs the engine inside its own process (the fuzz targets) sets this to leave
// the run instead; it must not return (it throws).
extern void (*exit_process_hook)(int code);

// Releases the session lock before the process ends; the session code installs it.
extern void (*unlock_program_hook)();
void UnlockProgram();
// What a push needs of the session before it answers: a session the page ended is removed; any
// other stays as it was before the run. The session code installs it.
extern void (*push_session_hook)();
