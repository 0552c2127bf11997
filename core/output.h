// The response: the CGI header state, the buffered page and the process exit.
#pragma once

#include <string>
#include <string_view>

struct Errors;

// What the exits that end the run need of the session above: the session code implements it for
// its run, which links it into the run's output (language/run.h).
class ExitServices {
 public:
  // Releases the session lock before the process ends.
  virtual void UnlockProgram() = 0;
  // What a push needs of the session before it answers: a session the page ended is removed; any
  // other stays as it was before the run.
  virtual void PushSession() = 0;
  // What the redirect needs of the session: save or delete its files; the save may give the
  // links of the session in `url` a new key.
  virtual void RedirectSession(std::string& url) = 0;
  // A run that answers another program instead of a browser (the member-host server) ends a
  // fatal error here, in that program's reply form; any other returns.
  virtual void FatalReply(std::string_view message) = 0;
  // The process ends with `code` once this returns. A harness that runs the engine inside its
  // own process (the fuzz targets, the unit tests) leaves the run here instead (it throws).
  virtual void Ending(int code) = 0;

 protected:
  ~ExitServices() = default;
};

// The run's answer as far as it has gone.
struct Output {
  explicit Output(ExitServices& exit_services) : services(exit_services) {}
  ExitServices& services;  // the session's part in the exits

  std::string outputbuffer;           // the page produced so far
  bool header_written = false;        // the empty line after the header lines has been sent
  bool use_header_ptr = false;        // header_ptr holds header lines the page set
  std::string header_ptr;             // the header lines the page set
  std::string engine_header_lines;    // header lines of the engine's own, each ended by a line feed
  bool sandboxed = false;             // a sub-application's answer: the browser gives it no origin
  bool no_referrer = false;           // the answer links into a sub-application: it sends no referrer
  bool output_lost = false;           // a write found the client gone
  bool content_type_written = false;  // the content-type line is sent or held
  // The content-type line waits for the next output, so that a push can still put its own in
  // its place.
  std::string held_content_type;
};

// The current run's output, for the fatal exit and the signal handlers, which cannot be handed
// it (LinkCurrentRun in core/errors.h).
Output& RunOutput();

// The header lines every answer carries besides its type: the referrer policy, the sandbox of a
// sub-application's answer and the engine's own lines. Every answer a browser shows keeps the
// session token in its address: a link to another site must not hand it over, nor a link into a
// sub-application, whose pages must not reach the calling session. A sandboxed page keeps its
// scripts, forms, pop-ups and top-level links, but gets an origin of its own, so no script on it
// reads an answer of the site's other sessions.
std::string EngineHeaderLines(const Output& output);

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
// Sends what is left of the answer and ends it: the web server sees the end of the output, while
// the process may go on with work of its own (later output is dropped).
void EndAnswer(Output& output);
[[noreturn]] void ExitProcess(Output& output, int code);
// Releases the session lock before the process ends.
void UnlockProgram(Output& output);
