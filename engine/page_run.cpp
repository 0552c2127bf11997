#include "engine/page_run.h"

#include <cstdio>
#include <cstdlib>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/file_type.h"
#include "engine/form_fill.h"
#include "engine/form_input.h"
#include "engine/form_state.h"
#include "engine/history.h"
#include "engine/html_copy.h"
#include "engine/image_map.h"
#include "engine/kud.h"
#include "engine/link_rewrite.h"
#include "engine/page_file.h"
#include "engine/run_deadline.h"
#include "engine/run_umask.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/block_reader.h"
#include "language/run.h"
#include "library/delimited_files.h"
#include "platform/files.h"
#include "settings/config.h"

namespace {

// What the output buffer holds when the walk starts: a fresh page, or the script errors of the
// block that jumped here (an overlay, or a block before the page's output).
enum class OutputMode { kFresh, kOverlay, kAfterJump };

void PutText(Variables& vars, std::string_view name, std::string_view text) {
  Data* value = DataCreateString(text);
  PutData(vars, name, value);
  DataFreeIfNecessary(value);
}

// A script error that ends the run, shown after the output so far.
[[noreturn]] void EndWithScriptError(Errors& errors, std::string_view message) {
  SetErrmsg(errors, message);
  yyerror2();
}

void ReadDelimiterFile(Run& run) {
  Files& files = run.files;
  SkipSandbox skip(files);
  Data* name = DataCreateString(constructfilename(run.settings, files, "/system/conf/delims.conf", kKudRead));
  Data* table = GetFile(run.vars, run.errors, name, ",");
  DataFreeIfNecessary(name);
  PutData(run.vars, "#DELIMS", table);
  DataFreeIfNecessary(table);
}

// The request input, and #FHTML when the session has none yet: the query of a GET request or
// the content type of a POST request.
void TakeRequestInput(Run& run) {
  EngineState& engine = *run.engine;
  const bool force_get = run.errors.doing_command_line || engine.start.inside_request;
  ReadRequestInput(run, force_get);
  const char* method = force_get ? "GET" : ourGetenv("REQUEST_METHOD");
  std::string examined;
  if (method && std::string_view(method) == "POST") {
    const char* type = ourGetenv("CONTENT_TYPE");
    examined = type ? type : "";
  } else if (!run.errors.doing_command_line) {
    const char* query = ourGetenv("QUERY_STRING");
    examined = query ? query : "";
  }
  Data* first = GetData(run.vars, "#FHTML");
  bool unset = DataIsError(first);
  DataFreeIfNecessary(first);
  if (unset) PutText(run.vars, "#FHTML", examined);
}

void ApplyPageDelimiters(Variables& vars, std::string& inputbuffer) {
  Data* delims = GetData(vars, "#DELIMS");
  if (delims->type == DATA_TEXT && delims->rows > 1 && delims->text.size() > 1)
    ReplaceDelimiters(inputbuffer, delims->text[0], delims->text[1]);
  DataFreeIfNecessary(delims);
}

// Steps a and b of loading a page: #BACK, #CURR and the current directory; #CURRVIEW keeps the
// page view #CURR belongs to, since a run that fails saves neither.
void EnterPage(Run& run, const std::string& page) {
  PutText(run.vars, "#BACK", page);
  PutText(run.vars, "#CURR", page);
  PutText(run.vars, "#CURRVIEW", std::to_string(run.session.sessionnumber));
  std::string dir = SitePageName(run.settings, run.session.ifile);
  std::size_t slash = dir.rfind('/');
  run.settings.currentdirectory = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

// The overlay section after the page's end: finds the named overlay from `inputindex` and runs
// it; answers the page its GOTO names.
std::string RunOverlay(Run& run, std::string_view overlayname) {
  Session& session = run.session;
  std::string_view name =
      overlayname.substr(overlayname.rfind('/') == std::string_view::npos ? 0 : overlayname.rfind('/') + 1);
  const std::string& text = run.engine->copy.inputbuffer;
  std::size_t pos = static_cast<std::size_t>(std::max(0L, session.inputindex));
  auto skip_space = [&](std::size_t k) {
    while (k < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[k]))) ++k;
    return k;
  };
  for (bool searched = false;; searched = true) {
    std::size_t open = text.find("<<", pos);
    if (open == std::string::npos) {
      if (searched) EndWithScriptError(run.errors, Fmt("Cannot Find Overlay %s", FileNameInMessage(name).c_str()));
      EndWithScriptError(run.errors, "No Overlay Found");
    }
    std::size_t k = skip_space(open + 2);
    if (k >= text.size()) EndWithScriptError(run.errors, "No Overlay Found");
    if (!EqualsIgnoreCase(std::string_view(text).substr(k, 7), "OVERLAY"))
      EndWithScriptError(run.errors, "No Keyword OVERLAY");
    const std::size_t keyword = k;
    k = skip_space(k + 7);
    if (k >= text.size()) EndWithScriptError(run.errors, "Overlay Has No Name");
    std::size_t after = k + name.size();
    bool match = after < text.size() && EqualsIgnoreCase(std::string_view(text).substr(k, name.size()), name) &&
                 IsAsciiSpace(static_cast<unsigned char>(text[after]));
    if (!match) {
      pos = k;
      continue;
    }
    run.parse.file_exit.clear();
    run.output.outputbuffer.clear();
    std::string newyb = text.substr(keyword);
    run.parse.overlaybegin = 0;
    const std::string site_page = SitePageName(run.settings, session.ifile);
    call_parser(run, newyb, {site_page, std::string_view(text).substr(0, keyword)});
    if (run.parse.file_exit.empty()) exit_message("Bad GOTO in overlay");
    std::string next = run.parse.file_exit;
    AddCurrentDirectory(run.settings, next);
    return next;
  }
}

// Walks the page; answers the page a GOTO before the page's output names, or empty.
std::string WalkPage(Run& run, OutputMode* mode) {
  Session& session = run.session;
  EngineHtmlCopy& copy = run.engine->copy;
  const std::string& inputbuffer = copy.inputbuffer;
  std::string& tempbuff = copy.tempbuff;
  session.inputindex = 0;
  const std::string name = SitePageName(run.settings, session.ifile);
  const long size = static_cast<long>(inputbuffer.size());
  for (;;) {
    long ccur = session.inputindex;
    int answer = fixhtml(run, inputbuffer, session.inputindex, size, &ccur);
    if (answer == 0 || answer == 5) {
      session.inputindex = ccur;
      return {};
    }
    run.parse.overlaybegin = ccur;
    if (answer == 1) {
      *mode = OutputMode::kAfterJump;
      run.parse.lay = LayKind::kBeforeOutput;
      run.parse.file_exit.clear();
      run.output.outputbuffer.clear();
      call_parser(run, inputbuffer, {name, {}});
      if (!run.parse.file_exit.empty()) {
        std::string next = run.parse.file_exit;
        AddCurrentDirectory(run.settings, next);
        return next;
      }
      run.parse.lay = LayKind::kInline;
      session.inputindex = run.parse.overlayend + 3;
      continue;
    }
    run.parse.lay = LayKind::kInline;
    call_parser(run, inputbuffer, {name, {}});
    if (!tempbuff.empty()) {
      long dcur = 0;
      int shown = fixhtml(run, tempbuff, 0, static_cast<long>(tempbuff.size()), &dcur, CopySource::kDisplay);
      tempbuff.clear();
      if (shown == 5) {
        session.inputindex = run.parse.overlayend;
        return {};
      }
    }
    session.inputindex = run.parse.overlayend + 3;
  }
}

// The command-line run: the file as it is, run as one code block.
void RunCommandLinePage(Run& run, std::string_view shown) {
  Session& session = run.session;
  std::string& inputbuffer = run.engine->copy.inputbuffer;
  if (!ReadWholeFile(session.ifile, inputbuffer))
    exit_message(Fmt("Error opening input file %s\n", std::string(shown).c_str()));
  inputbuffer += ">>";
  run.output.outputbuffer.clear();
  run.parse.lay = LayKind::kInline;
  run.parse.overlaybegin = 0;
  const std::string name = SitePageName(run.settings, session.ifile);
  call_parser(run, inputbuffer, {name, {}});
  FreeAllVariableTables(run.vars);
  run.output.outputbuffer.clear();
  inputbuffer.clear();
}

void Finish(Run& run) {
  EngineState& engine = *run.engine;
  DisarmRunLimit();
  EndFormAtPageEnd(run);
  ReleaseFormFillValues(engine);
  Output& output = run.output;
  SaveOrDeleteSessionFiles(run, {&output.outputbuffer, &output.header_ptr});
  CompleteHeader(output, run.errors);
  WriteStdout(output, output.outputbuffer);
  if (std::ferror(stdout) && !OutputLost(output)) exit_message("Error writing output html file");
  output.outputbuffer.clear();
  if (engine.forms.fixhtml_inform) WriteStdout(output, "</form>\n");
  if (engine.copy.foundslashhtml) WriteStdout(output, "</html>\n");
  engine.copy.inputbuffer.clear();
  RestoreRunUmask(engine.start);
  UnlockProgram(run.output);
}

}  // namespace

void ReplaceDelimiters(std::string& text, std::string_view open, std::string_view close) {
  if (open.empty() || close.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::string_view in = text;
  for (std::size_t i = 0; i < in.size();) {
    if (in.compare(i, open.size(), open) == 0) {
      out += "<<";
      i += open.size();
    } else if (in.compare(i, close.size(), close) == 0) {
      out += ">>";
      i += close.size();
    } else {
      out += in[i++];
    }
  }
  text = std::move(out);
}

void common(Run& run) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  std::string& inputbuffer = engine.copy.inputbuffer;
  // The page run is bounded, not the wait for the session's lock before it.
  ArmRunLimit(run);
  OutputMode mode = OutputMode::kFresh;
  run.parse.lay = LayKind::kStart;
  engine.copy.tempbuff.clear();
  engine.copy.tempbuff.reserve(5000);
  LinkFields link = DecodeLinkRecord(session.ifileln);
  FollowKudLink(run, &link);
  if (session.doing_start) {
    read_startvbl(engine.forms);
    ReadDelimiterFile(run);
  } else {
    CreateVnameList(engine.forms, link.formvariables);
  }
  session.ifileln.clear();
  // Where the request came from, for the report of a page that is missing: a link of the page
  // view that #CURR belongs to was on the page that view ended on. Views that failed since saved
  // nothing, so #CURR still names it.
  std::string from;
  if (!session.doing_start && session.linkpageview > 0 &&
      GetFirstCell(run.vars, "#CURRVIEW") == std::to_string(session.linkpageview)) {
    Data* last = GetData(run.vars, "#CURR");
    if (!DataIsError(last) && !last->first().empty())
      from = "linked from " + last->first().substr(0, last->first().find('#'));
    DataFreeIfNecessary(last);
  }
  TakeRequestInput(run);
  if (engine.forms.found_kud_button) {
    engine.forms.found_kud_button = 0;
    // The form's fields are stored; the button is then followed as if its link was clicked. A
    // new session's first request holds no page view a button could come from.
    if (!session.doing_start) {
      link = KudButtonLink(run);
      FollowKudLink(run, &link);
    }
  }

  std::string page = link.filename;
  long branchtype = link.branchtype;
  for (;;) {
    session.inputindex = 0;
    if (branchtype == kBranchPage || branchtype == kBranchOverlay) {
      // The clicked link's argument is set once, for the page it leads to.
      if (!link.argname.empty()) PutText(run.vars, link.argname, link.argvalue);
      link.argname.clear();
    }
    if (branchtype == kBranchPage) {
      run.parse.lay = LayKind::kInline;
    } else if (branchtype == kBranchOverlay) {
      session.inputindex = link.overlayoffset;
      mode = OutputMode::kOverlay;
      run.parse.lay = LayKind::kOverlay;
    } else if (branchtype == kBranchImageMap) {
      page = ImageMapPage(run.settings, run.files, page);
      run.parse.lay = LayKind::kInline;
    } else {
      // A name with another extension is no page (a picture, a text file).
      exit_message("Bad URL", branchtype == kBranchOtherFile
                                  ? FileNameInMessage(page) + " is no page: a page's name ends in .html or .htm"
                                  : std::string());
    }
    if (page.empty() || page[0] != '/') page.insert(0, "/");
    std::string shown = page.substr(0, page.find('#'));
    session.ifile = constructfilename(run.settings, run.files, shown, kKudRead);
    EnterPage(run, page);
    if (run.errors.doing_command_line) {
      RunCommandLinePage(run, shown);
      return;
    }
    inputbuffer = LoadPageFile(session.ifile, shown, from);
    ApplyPageDelimiters(run.vars, inputbuffer);
    if (run.parse.lay == LayKind::kOverlay) {
      page = RunOverlay(run, link.overlay);
      from = "GOTO on " + shown;
      branchtype = getfiletype(page);
      run.parse.lay = LayKind::kInline;
      continue;
    }
    std::string& outputbuffer = run.output.outputbuffer;
    if (mode == OutputMode::kFresh || outputbuffer.empty()) outputbuffer.clear();
    outputbuffer.reserve(outputbuffer.size() + inputbuffer.size() + 10000);
    std::string next = WalkPage(run, &mode);
    if (next.empty()) break;
    from = "GOTO on " + shown;
    page = std::move(next);
    branchtype = getfiletype(page);
  }
  Finish(run);
}
