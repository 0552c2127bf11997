/*
 * Carries a failure's text from where it arises to the page, the terminal or the log. SetErrmsg
 * and ErrmsgPrintf leave the text in Errors::errmsg; the yyerror functions add the place in the
 * page and pass on to display_error, which shows the message or, inside a user function, ends the
 * run through ReportFatal. exit_message goes to ReportFatal directly, while exit_noerrormessage
 * ends the run with a redirect. Code with no Errors or Output at hand reaches them through two
 * pointers, so LinkCurrentRun has to come before RunErrors or RunOutput, which abort otherwise.
 */
#include "core/errors.h"

#include <cstdarg>
#include <cstdlib>

#include "core/mystring.h"
#include "core/output.h"

namespace {
// The current run's parts, for what cannot be handed them.
Output* current_output = nullptr;
Errors* current_errors = nullptr;
}  // namespace

// Only the addresses are kept, so both objects must outlive every later use of RunErrors and
// RunOutput.
void LinkCurrentRun(Output& output, Errors& errors) {
  current_output = &output;
  current_errors = &errors;
}

Errors& RunErrors() {
  if (!current_errors) std::abort();  // start-up links the run before anything can fail
  return *current_errors;
}

Output& RunOutput() {
  if (!current_output) std::abort();  // start-up links the run before anything can ask
  return *current_output;
}

// What a message adds about where it arose: " (/p.html, line 3)", with `note` first when given;
// empty outside a code block and without a note.
static std::string PlaceSuffix(const Errors& errors, std::string_view note = {}) {
  const ParseErrorContext* context = errors.parse_error_context;
  std::string place = context ? context->Place() : std::string();
  if (note.empty() && place.empty()) return {};
  std::string inside(note);
  if (!place.empty()) inside += (inside.empty() ? "" : "; ") + place;
  return " (" + inside + ")";
}

// Without services nothing is logged. The place goes in unescaped here, unlike in WithPlace, which
// makes it fit for a page.
void ErrorLog(Errors& errors, std::string_view errortype, std::string_view errortext) {
  if (errors.services) errors.services->Log(errortype, std::string(errortext) + PlaceSuffix(errors));
}

void ErrorLog(std::string_view errortype, std::string_view errortext) { ErrorLog(RunErrors(), errortype, errortext); }

void SetErrmsg(Errors& errors, std::string_view text) {
  // A message names a file by its script path, never by where it lies on the server.
  if (errors.services && text.find('/') != std::string_view::npos) {
    std::string shown = errors.services->ScriptPaths(text);
    // The cut to kErrmsgSize - 1, or 1999 characters, comes after the paths are replaced, so the
    // limit holds for the text as it will be shown.
    errors.errmsg.assign(std::string_view(shown).substr(0, kErrmsgSize - 1));
    return;
  }
  errors.errmsg.assign(text.substr(0, kErrmsgSize - 1));
}

void ErrmsgPrintf(Errors& errors, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetErrmsg(errors, VFmt(format, args));
  va_end(args);
}

std::string_view Excerpt(std::string_view text) { return text.substr(0, kExcerptSize); }

std::string FileNameInMessage(std::string_view name) {
  return RunErrors().doing_command_line ? std::string(name) : HtmlEscape(name);
}

// The fatal report of a message that already says where it arose.
[[noreturn]] static void ReportFatal(std::string_view str) {
  std::string message(str);  // str may be the errmsg itself
  const Errors& errors = RunErrors();
  Output& output = RunOutput();
  // The services hear of the message before any output, since both branches below end the process.
  output.services.FatalReply(message);
  if (errors.doing_command_line) {
    WriteStdout(output, "\nProblem Encountered:\n\n");
    // A shell run has no page that could show the queued script errors, so they are printed ahead
    // of the fatal message, oldest first.
    for (const auto& queued : errors.errorlist) {
      WriteStdout(output, queued);
      WriteStdout(output, "\n");
    }
    WriteStdout(output, message);
    WriteStdout(output, "\n\n");
    ExitProcess(output, 1);
  }
  CompleteHeader(output, errors);
  WriteStdout(output, "<html>\n");
  WriteStdout(output, "<head><title>Problem Report</title></head>\n");
  WriteStdout(output, "<body bgcolor=\"#FFFFFF\">\n");
  WriteStdout(output, "<table width=100% height=100%><tr><td align=center valign=center>\n");
  WriteStdout(output, "<font size=4 color=red>Problem Encountered</font><br><br>\n");
  WriteStdout(output, "<font size=5>" + message + "</font>\n");
  WriteStdout(output, "</td></tr></table>\n");
  WriteStdout(output, "</body>\n");
  WriteStdout(output, "</html>\n");
  UnlockProgram(output);
  // The web report exits with 0, the command-line report above with 1.
  ExitProcess(output, 0);
}

// The place goes after the message's text, before the line ends it may close with.
static std::string WithPlace(std::string_view message, std::string_view note = {}) {
  std::string out(message);
  // For "Bad\n\n" text_end is 3, so the place lands right after "Bad". For a message that is empty
  // or all line ends, find_last_not_of gives npos, adding 1 wraps it to 0, and the place goes to
  // the front.
  std::size_t text_end = out.find_last_not_of('\n') + 1;
  out.insert(text_end, MessageText(PlaceSuffix(RunErrors(), note)));
  return out;
}

void exit_message(std::string_view str, std::string_view note) { ReportFatal(WithPlace(str, note)); }

static std::string FunctionNameInProgress() {
  const ParseErrorContext* context = RunErrors().parse_error_context;
  return context ? context->FunctionName() : std::string();
}

// Shows the current errmsg and returns 0 only when the run may go on. On the command line it exits
// with 1, and inside a user function it ends in ReportFatal. Otherwise type 1 adds the message to
// the output buffer, in line with the page text, and any other type writes it out at once as a
// heading.
int display_error(int type) {
  Output& output = RunOutput();
  const Errors& errors = RunErrors();
  const std::string& errmsg = errors.errmsg;
  if (errors.doing_command_line) {
    WriteStdout(output, errmsg);
    WriteStdout(output, "\n");
    ExitProcess(output, 1);
  }
  std::string function_name = FunctionNameInProgress();
  if (type == 1) {
    if (!function_name.empty()) {
      ReportFatal(Fmt("Error In Function: %s - %s", function_name.c_str(), errmsg.c_str()));
    }
    output.outputbuffer += "[[<font size=3 color=red>" + errmsg + "</font>]]";
    return 0;
  }
  // Text already buffered must go out first, or the heading would appear before the page content
  // that precedes the error.
  if (!output.outputbuffer.empty()) {
    CompleteHeader(output, errors);
    WriteStdout(output, output.outputbuffer);
    output.outputbuffer.clear();
  }
  CompleteHeader(output, errors);
  if (!function_name.empty()) { ReportFatal(Fmt("Error In Function: %s - %s", function_name.c_str(), errmsg.c_str())); }
  WriteStdout(output, "<h4>[[ " + errmsg + " ]]</h4>");
  return 0;
}

// Reports a parse error with up to 45 characters of source before the error point. It works
// without a parse context too; the excerpt is then empty, and the place holds only the note.
void yyerror(const char* s, std::string_view note) {
  Errors& errors = RunErrors();
  const ParseErrorContext* context = errors.parse_error_context;
  // Nothing is recorded or shown while the base frame is not executing.
  if (context && !context->BaseFrameExecuting()) return;
  bool at_end = false;
  std::string excerpt = context ? context->ExcerptBeforePoint(45, &at_end) : std::string();
  // An error at the end of the text with nothing but spaces, or nothing at all, before it is
  // dropped silently.
  if (at_end && AllSpaces(excerpt)) return;
  std::string place = PlaceSuffix(errors, note);
  if (errors.doing_command_line) {
    // The place begins with a space meant for use after other text; substr(1) removes it because
    // here the place starts its own line.
    ErrmsgPrintf(errors, "Karvis Error: %s\n\n%s\n\n%s", s, excerpt.c_str(),
                 place.empty() ? "" : (place.substr(1) + "\n\n").c_str());
  } else {
    ErrmsgPrintf(errors, "Karvis Error: %s <i>%s</i>%s", s, HtmlEscape(excerpt).c_str(), HtmlEscape(place).c_str());
  }
  errors.errorlist.push_back(errors.errmsg);
  constexpr std::size_t kKeptDefinitions = 16;
  std::string defined = context ? context->DefiningFunction() : std::string();
  // The definition's error is recorded before display_error, which may not return. Once 16 entries
  // are held, further ones are left out, which bounds the list.
  if (!defined.empty() && errors.failed_definitions.size() < kKeptDefinitions) {
    // The header quoted from its FUNCTION on, the code before it left out.
    std::string upper = GetUpperString(excerpt);
    // The position found in the upper-cased copy is used to cut the original, so both must have
    // the same length. For "x; function foo(" it is 3, and "function foo(" is quoted; rfind picks
    // the last FUNCTION when there are several.
    std::size_t header = upper.rfind("FUNCTION");
    std::string quoted = header == std::string::npos ? excerpt : excerpt.substr(header);
    errors.failed_definitions.emplace_back(defined, Fmt("%s after \"%s\"%s", s, quoted.c_str(), place.c_str()));
  }
  display_error(1);
}

std::string FailedDefinitionNote(const Errors& errors, std::string_view name) {
  // The first match wins, so a name that failed several times reports its oldest error.
  for (const auto& [defined, message] : errors.failed_definitions) {
    if (EqualsIgnoreCase(defined, name)) return "its definition failed: " + message;
  }
  return {};
}

// Rewrites errmsg with the place added, so it should run once per message; a second call would add
// the place again.
static void AddPlace(std::string_view note = {}) {
  Errors& errors = RunErrors();
  SetErrmsg(errors, WithPlace(errors.errmsg, note));
}

void yyerror1() {
  // With #DEBUG at 0 errmsg keeps its text, without the place, and nothing is shown.
  if (RunErrors().debug == 0) return;
  AddPlace();
  display_error(1);
}

void yyerror1(std::string_view text) {
  SetErrmsg(RunErrors(), text);
  yyerror1();
}

void yyerror2(std::string_view note) {
  AddPlace(note);
  // This returns only outside user functions and off the command line; the unlock and exit below
  // finish the run in that case.
  display_error(2);
  Output& output = RunOutput();
  UnlockProgram(output);
  ExitProcess(output, 1);
}

// An empty buffer counts as all spaces, which yyerror relies on at the end of the text. Tabs and
// line ends do not count as spaces.
int AllSpaces(std::string_view buffer) {
  for (char c : buffer)
    if (c != ' ') return 0;
  return 1;
}

// Like the other er_ functions, returns a reference to the errmsg itself, so the next SetErrmsg
// changes what the caller holds.
const std::string& er_GotoFromInlay() {
  SetErrmsg(RunErrors(), "<b>GOTO</b> Allowed Only Before Or After HTML Page.");
  return RunErrors().errmsg;
}

const std::string& er_DisplayNotFromInlay() {
  SetErrmsg(RunErrors(), "<b>DISPLAY</b> Allowed Only Within HTML Page.");
  return RunErrors().errmsg;
}

const std::string& er_WrongOverlayLocation() {
  SetErrmsg(RunErrors(), "<b> OVERLAY </b> Can Appear Only After HTML Page.");
  return RunErrors().errmsg;
}

std::string MessageText(std::string_view text) {
  return RunErrors().doing_command_line ? std::string(text) : HtmlEscape(text);
}

const std::string& er_NoInputFile(Errors& errors, std::string_view name) {
  ErrmsgPrintf(errors, "File <b>%s</b> Not Found.", MessageText(name).c_str());
  return errors.errmsg;
}

static std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void exit_noerrormessage(std::string_view str, std::string_view missing) {
  // Line ends are removed before the empty check, so a destination made only of them counts as
  // missing. A line end left in would split the location header in two.
  std::string url = WithoutLineBreaks(str);
  if (url.empty()) exit_message(missing);
  Output& output = RunOutput();
  if (RunErrors().doing_command_line) {
    WriteStdout(output, Fmt("\nGOTO URL %s not allowed in command mode.\n\n", url.c_str()));
    ExitProcess(output, 1);
  }
  output.services.RedirectSession(url);
  // The body needs the escaped form inside the link, while the header must carry the URL
  // unescaped.
  std::string shown = HtmlEscape(url);
  // The second line end makes the blank line that closes the header; what follows is the body, for
  // browsers that do not follow the redirect.
  WriteStdout(output, EngineHeaderLines(output) + "location: " + url + "\n\n");
  WriteStdout(output, "<html>\n");
  WriteStdout(output, "<head><title>Karvis Redirect</title></head>\n");
  WriteStdout(output, "<body bgcolor=\"#FFFFFF\">\n");
  WriteStdout(output, "<table width=100% height=100%><tr><td align=center valign=center>\n");
  WriteStdout(output, "Please click the link below if your browser took you to this page.<br><br>\n");
  WriteStdout(output, "<font size=4><a href=\"" + shown + "\">" + shown + "</a></font><br><br>\n");
  WriteStdout(output, "</td></tr></table>\n");
  WriteStdout(output, "</body>\n");
  WriteStdout(output, "</html>\n");
  UnlockProgram(output);
  ExitProcess(output, 0);
}
