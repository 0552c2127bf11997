// Errors: the run's message channel, fatal Problem Reports, inline script errors, the redirect,
// and the rolling logs under /system/error.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mystring.h"

constexpr std::size_t kErrmsgSize = 2000;

struct Output;
struct ParseErrorContext;

// What the message channel asks of the layers above it; the run links its own (language/run.h).
class ErrorServices {
 public:
  // Appends one entry to the rolling log /system/error/<type>, stamped with the run's clock.
  virtual void Log(std::string_view type, std::string_view text) = 0;
  // The message with the physical names below the trees' roots shortened to their script paths.
  virtual std::string ScriptPaths(std::string_view message) = 0;

 protected:
  ~ErrorServices() = default;
};

// The run's error state: the message channel its operations leave a failure's text in, the script
// errors of the block, and how messages are shown. A part of the run, handed down by reference:
// below the language only the fatal exit and the script-error reports reach it (RunErrors).
struct Errors {
  std::string errmsg;                                      // never longer than kErrmsgSize - 1
  std::vector<std::string> errorlist;                      // script errors of the current block, oldest first
  bool doing_command_line = false;                         // run from a shell: plain-text messages, no HTTP header
  int debug = 0;                                           // the page's #DEBUG: nonzero shows the quiet script errors
  const ParseErrorContext* parse_error_context = nullptr;  // the block being parsed, if any
  bool writing_log = false;                                // an entry of a rolling log is being written
  ErrorServices* services = nullptr;                       // the run's logs and script paths; null: none
  // Script errors met in a function's header, by the function's name: a later call of it names
  // the error instead of only the missing function, whose report replaces the page that showed it.
  std::vector<std::pair<std::string, std::string>> failed_definitions;
};
// The note a call of an undefined function gets when its definition failed: that error; empty
// when none did.
std::string FailedDefinitionNote(const Errors& errors, std::string_view name);
// The current run's errors and output, for what has no run at hand: the fatal exit from deep
// below and the signal handlers. SetCurrentRun (language/run.h) links the run's own.
void LinkCurrentRun(Output& output, Errors& errors);
Errors& RunErrors();

// A failure's text into the Errors handed down.
void SetErrmsg(Errors& errors, std::string_view text);
void ErrmsgPrintf(Errors& errors, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What error reporting needs of the parse in progress; the parse-frame code provides it.
struct ParseErrorContext {
  virtual ~ParseErrorContext() = default;
  virtual bool BaseFrameExecuting() const = 0;
  virtual std::string FunctionName() const = 0;  // empty outside user functions
  // The function whose header the scanner stands in; empty elsewhere.
  virtual std::string DefiningFunction() const = 0;
  // Up to `max` characters of source text ending at the scanner's position; *at_end tells
  // whether the scanner stands at or beyond the end of that text.
  virtual std::string ExcerptBeforePoint(std::size_t max, bool* at_end) const = 0;
  // The page file and line the scanner stands at ("/p.html, line 3"); empty outside a code block.
  virtual std::string Place() const = 0;
  // Whether the run has a variable of this name where the code stands.
  virtual bool DefinesVariable(std::string_view name) const = 0;
};

// A file name as a fatal message shows it: escaped for HTML, except on the command line.
std::string FileNameInMessage(std::string_view name);
// An outside text (a file name, a request value) as a message shows it: escaped for HTML,
// except on the command line.
std::string MessageText(std::string_view text);
// What a message quotes of an outside text that may be of any length (a reply, a name).
constexpr std::size_t kExcerptSize = 127;
std::string_view Excerpt(std::string_view text);

// The fatal report and the script error of a message. `note` says more about the error point
// (a keyword met where a name was wanted); it goes before the place, in the parentheses after.
[[noreturn]] void exit_message(std::string_view str, std::string_view note = {});
void yyerror(const char* s, std::string_view note = {});
void yyerror1();
// The quiet script error of `text` (shown only when the page's #DEBUG is set).
void yyerror1(std::string_view text);
// The final script error of errmsg; `note` goes into the parentheses after it, as for exit_message.
[[noreturn]] void yyerror2(std::string_view note = {});
int display_error(int type);
int AllSpaces(std::string_view buffer);
const std::string& er_GotoFromInlay();
const std::string& er_DisplayNotFromInlay();
const std::string& er_WrongOverlayLocation();
const std::string& er_NoInputFile(Errors& errors, std::string_view name);

// The redirect to `str` that ends the run. CR and LF never reach the "location:" header; a
// destination that is empty without them ends the run with `missing` instead.
[[noreturn]] void exit_noerrormessage(std::string_view str, std::string_view missing = "Missing GOTO destination");

// Appends one entry to /system/error/<errortype>, with where in the page it arose; errmsg is
// unchanged by the call. The form without Errors serves a value that is beyond repair.
void ErrorLog(Errors& errors, std::string_view errortype, std::string_view errortext);
void ErrorLog(std::string_view errortype, std::string_view errortext);
