// The page-flow statements: GOTO and EXITGOTO, "$" and EXPAND, the DISPLAY forms, OVERLAY.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/expression_holds.h"
#include "language/grammar_actions.h"
#include "language/page_state.h"
#include "language/parse_frames.h"
#include "language/parse_state.h"
#include "language/run.h"
#include "language/scanner.h"
#include "language/script_files.h"
#include "library/delimited_files.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

// er_ helpers leave their text in errmsg, which yyerror formats into: take a copy first.
void ScriptError(const std::string& message) { yyerror(std::string(message).c_str()); }

// The GOTO limit in force: the number KARVIS.MAXGOTOS begins with (none counts as 0), kept
// within 10..100.
long GotoLimit(Variables& vars) {
  Data* limit = GetData(vars, "KARVIS.MAXGOTOS");
  long n = std::strtol(limit->first().c_str(), nullptr, 10);
  DataFreeIfNecessary(limit);
  return std::clamp(n, 10L, 100L);
}

// Leaves for `page` on the member host `host`: the session goes on there under a link minted
// for this page view.
[[noreturn]] void JumpToMemberHost(Run& run, const std::string& host, std::string page) {
  Session& session = run.session;
  Data* member = nullptr;
  // The host part becomes a file name only when it is a plain host name; a sub-application in
  // its sandbox reaches no other member host.
  Files& files = run.files;
  if (IsSafeHostName(host) && !InSandbox(files)) {
    SkipSandbox engine_file(files);
    Data* path = DataCreateString(constructfilename(run.settings, files, "/system/conf/" + host + ".mbr", kKudRead));
    member = GetFile(run.vars, run.errors, path, ",");
    DataFreeIfNecessary(path);
  }
  if (!member || member->first() == "ERROR") exit_message("GOTO destination cluster file not found.");
  AddCurrentDirectory(run.settings, page);
  std::string link = run.engine_services.MintLink(page);
  std::string url = member->first() + "/" + run.settings.config.MemberName + ":" + session.HomeName + ":" +
                    session.cachesubdir + session.uid + "." + std::to_string(session.sessionnumber) + "." + link +
                    session.sessionkey;
  exit_noerrormessage(url);
}

}  // namespace

void GotoStatement(Run& run, Data* value) {
  Parse& parse = run.parse;
  if (parse.lay == LayKind::kInline) ScriptError(er_GotoFromInlay());
  std::string target = value->first();
  if (target.empty()) exit_message("Missing GOTO destination");
  if (target.find("://") != std::string::npos) exit_noerrormessage(target);
  // host:page names a member host; a colon in the first position separates nothing.
  std::size_t colon = target.rfind(':');
  if (colon != std::string::npos && colon > 0) {
    std::string host = target.substr(0, colon);
    if (host != run.settings.config.MemberName) JumpToMemberHost(run, host, target.substr(colon + 1));
    parse.file_exit = target.substr(colon + 1);
  } else {
    parse.file_exit = target;
  }
  ExitYacc(parse);
  ExprRelease(parse, value);
  ++parse.gotocounter;
  long gotovar = GotoLimit(run.vars);
  if (parse.gotocounter >= gotovar) {
    ErrmsgPrintf(run.errors, "Maximum number of GOTO's (%ld) Exceeded", gotovar);
    exit_message(run.errors.errmsg);
  }
}

void ExitGotoStatement(Parse& parse, Data* value) {
  if (parse.lay == LayKind::kInline) ScriptError(er_GotoFromInlay());
  std::string target = value->first();
  if (target.empty()) exit_message("Missing EXITGOTO destination");
  exit_noerrormessage(target, "Missing EXITGOTO destination");
}

void DollarName(Run& run, const char* name) {
  Parse& parse = run.parse;
  if (!parse.parsestruct->executeflag) return;
  Data* value = GetData(run.vars, name);
  PutExpandStructOnStack(parse);
  DataSetTempPointer(value);
  yy_inject_bytes(parse, value->first());
  DataUnsetTempPointer(value);
}

void DollarValue(Parse& parse, Data* value) {
  if (parse.parsestruct->executeflag) {
    PutExpandStructOnStack(parse);
    yy_inject_bytes(parse, value->first());
  }
  ExprRelease(parse, value);
}

void ExpandValue(Parse& parse, Data* value) {
  if (parse.parsestruct->executeflag) yy_inject_bytes(parse, value->first());
  ExprRelease(parse, value);
}

void ExpandFile(Run& run, Data* name) {
  Parse& parse = run.parse;
  if (parse.parsestruct->executeflag) {
    Data* text = ReadScriptFile(run.vars, run.session, run.settings, run.files, run.errors, name, nullptr);
    // A file that cannot be read is named as the page wrote it; nothing of it runs.
    const bool missing = DataIsError(text) != 0;
    if (missing) ScriptError(er_NoInputFile(run.errors, name->first()));
    yy_inject_bytes(parse, missing ? std::string_view() : std::string_view(text->first()));
    // An error in the file's code names the file and its line.
    if (!missing) parse.parsestruct->sourcefile = name->first();
    DataFreeIfNecessary(text);
  }
  ExprRelease(parse, name);
}

void DisplayStatement(Run& run, Data* value) {
  if (run.parse.lay == LayKind::kInline) run.engine_services.Display(value);
  else ScriptError(er_DisplayNotFromInlay());
  ExprRelease(run.parse, value);
}

void DisplayFile(Run& run, Data* name, Data* rows) {
  Files& files = run.files;
  DisplayStatement(run, rows ? ReadScriptRows(run.vars, run.settings, files, run.errors, name, rows, nullptr)
                             : ReadScriptFile(run.vars, run.session, run.settings, files, run.errors, name, nullptr));
  ExprRelease(run.parse, name);
  ExprRelease(run.parse, rows);
}

void ExitDisplayStatement(Run& run, Data* value) {
  if (run.parse.lay == LayKind::kInline) run.engine_services.DisplayExit(value);
  else ScriptError(er_DisplayNotFromInlay());
  ExprRelease(run.parse, value);
}

void OverlayStatement(const Parse& parse) {
  if (parse.lay != LayKind::kOverlay) ScriptError(er_WrongOverlayLocation());
}
