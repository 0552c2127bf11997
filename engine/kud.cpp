#include "engine/kud.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/session.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/file_type.h"
#include "engine/form_input.h"
#include "engine/history.h"
#include "engine/kud_carry.h"
#include "engine/kud_return_cookie.h"
#include "engine/link_prefixes.h"
#include "engine/minted_link.h"
#include "engine/new_session.h"
#include "engine/resume.h"
#include "engine/session_link.h"
#include "engine/session_lock.h"
#include "engine/url_token.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "library/delimited_files.h"
#include "platform/files.h"
#include "settings/config.h"

namespace {

Data* LoadKUDFile(Run& run, std::string_view infile) {
  std::string path = constructfilename(run.settings, run.files, infile, kKudRead);
  Data* name = DataCreateString(path);
  Data* table = GetFile(run.vars, run.errors, name, ",");
  DataFreeIfNecessary(name);
  return table;
}

// The value of the first row whose key is `kudname`; empty when none (an empty value is absent).
std::string LookupKUD(const Data* kudtable, std::string_view kudname) {
  if (!kudtable || kudtable->type != DATA_TEXT) return {};
  for (int row = 0; row < kudtable->rows; ++row) {
    if (EqualsIgnoreCase(kudtable->cell(0, row), kudname)) return kudtable->cell(1, row);
  }
  return {};
}

// The descriptor's rows the way back uses, kept from the start: the sub-application may write
// the directory that holds its descriptor, and a descriptor read again on the way back would let
// it choose the calling session's page and the variables it sets there.
Data* ReturnRows(const Data* kudtable) {
  Data* rows = DataCreateText();
  int row = 0;
  auto keep = [&](const std::string& key) {
    std::string value = LookupKUD(kudtable, key);
    if (value.empty()) return;
    DataPutIndex(rows, 0, row, key);
    DataPutIndex(rows, 1, row++, value);
  };
  keep("RETURNFILE");
  for (int i = 1; i <= kPassed; ++i) keep(Fmt("VELMORA.R%d", i));
  if (row == 0) DataPutIndex(rows, 0, 0, "");
  return rows;
}

bool IsErrorTable(const Data* table) {
  return !table || table->type != DATA_TEXT || EqualsIgnoreCase(table->first(), "ERROR");
}

void SetArgument(Variables& vars, const LinkFields& link) {
  if (link.argname.empty()) return;
  Data* value = DataCreateString(link.argvalue);
  PutData(vars, link.argname, value);
  DataFreeIfNecessary(value);
}

// Copies of the variables the descriptor names under `prefix`1..10, read in this session.
void CarryValues(Variables& vars, KudCarry& carry, const Data* kudtable, const char* prefix, bool by_descriptor_name) {
  for (int i = 1; i <= kPassed; ++i) {
    std::string named = LookupKUD(kudtable, Fmt("%s%d", prefix, i));
    if (named.empty()) continue;
    Data* value = GetData(vars, by_descriptor_name ? named : Fmt("%s%d", prefix, i));
    carry.values[i] = DataCopy(value);
    DataFreeIfNecessary(value);
  }
}

// The physical prefix of a directory named from the private root: one '/' between them.
std::string PrivatePrefix(const Settings& settings, std::string_view dir) {
  dir.remove_prefix(std::min(dir.find_first_not_of('/'), dir.size()));
  return settings.config.pathhtml + "/" + std::string(dir);
}

// A one-column table of the private prefix of each non-empty `prefix`1..5; `*rows` counts them.
// Started from inside a sandbox, a sub-application gets no directory its caller could not reach
// in the same way: else a descriptor the caller wrote would widen its own sandbox.
Data* Prefixes(Run& run, const Data* kudtable, const char* prefix, int kud_access_type, int* rows) {
  Data* table = DataCreateText();
  *rows = 0;
  for (int i = 1; i <= 5; ++i) {
    std::string dir = LookupKUD(kudtable, Fmt("%s%d", prefix, i));
    if (dir.empty()) continue;
    std::string physical = PrivatePrefix(run.settings, dir);
    std::string judged = FoldParentSteps(physical);
    if (judged.back() != '/') judged += '/';
    check_kud_access(run.settings.config, run.files, judged, kud_access_type, 0);
    DataPutIndex(table, 0, (*rows)++, physical);
  }
  return table;
}

}  // namespace

void KudStart(Run& run, const LinkFields& link) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  KudCarry& carry = engine.start.carry;
  SetArgument(run.vars, link);
  Data* kudtable = LoadKUDFile(run, link.filename);
  if (IsErrorTable(kudtable)) exit_message(Fmt("Unable to read KUD file %s", FileNameInMessage(link.filename).c_str()));
  CarryValues(run.vars, carry, kudtable, "VELMORA.S", true);
  DataFreeIfNecessary(kudtable);
  long r = make_rand();
  carry.parent =
      Fmt("%s.%d%ld%s", engine.links.kudreturnstring.c_str(), engine.links.extnum, r, session.sessionkey.c_str());
  carry.kudfilename = link.filename;
  AddBranch(run, engine.links.extnum, r, link.filename);
  SaveHistoryAndDataFiles(run, 1);
  throw NewSessionRequest{link.filename, "", true, 0};
}

void KudEnterSession(Run& run) {
  Session& session = run.session;
  KudCarry& carry = run.engine->start.carry;
  Data* kudtable = LoadKUDFile(run, carry.kudfilename);
  if (IsErrorTable(kudtable))
    exit_message(Fmt("Unable to read KUD file %s", FileNameInMessage(carry.kudfilename).c_str()));
  std::string startfile = LookupKUD(kudtable, "STARTFILE");
  if (startfile.empty()) exit_message("Missing STARTFILE in KUD file");
  if (startfile[0] != '/') exit_message("KUD STARTFILE must begin with /");
  session.ifileln =
      std::string("\x04") + startfile + "\x04\x04\x04\x04\x04" + std::to_string(getfiletype(startfile)) + "\x04";
  int readrows = 0, writerows = 0;
  Data* kudread = Prefixes(run, kudtable, "RD", kKudRead, &readrows);
  Data* kudwrite = Prefixes(run, kudtable, "WD", kKudWrite, &writerows);
  // Without any directory the later runs would find nothing to turn the sandbox back on: the
  // sub-application keeps to the directory of its descriptor.
  if (readrows == 0 && writerows == 0)
    DataPutIndex(kudread, 0, 0,
                 PrivatePrefix(run.settings, carry.kudfilename.substr(0, carry.kudfilename.rfind('/') + 1)));
  SandboxStart(run.files, kudread, kudwrite);
  run.output.sandboxed = true;
  // The caller's page that sent the visitor here is a link of the calling session.
  ::unsetenv("HTTP_REFERER");
  Variables& vars = run.vars;
  EnginePutData(vars, "#KUDREAD", kudread);
  EnginePutData(vars, "#KUDWRITE", kudwrite);
  // The way back: the caller's reference, and the secret the entering browser is given to prove
  // it (the page code of the sandbox reads neither).
  const std::string secret = NewKudReturnSecret();
  Data* parent = DataCreateText();
  DataPutIndex(parent, 0, 0, carry.parent);
  DataPutIndex(parent, 0, 1, secret);
  EnginePutData(vars, "#KUDPARENT", parent);
  AddKudCookieLine(run.output, run.engine->links, session, secret);
  EnginePutData(vars, "#KUDFILENAME", DataCreateString(carry.kudfilename));
  EnginePutData(vars, "#KUDRETURN", ReturnRows(kudtable));
  for (int i = 1; i <= kPassed; ++i) {
    if (LookupKUD(kudtable, Fmt("VELMORA.S%d", i)).empty()) continue;
    EnginePutData(vars, Fmt("VELMORA.S%d", i), carry.values[i] ? carry.values[i] : DataCreateError());
    carry.values[i] = nullptr;
  }
  DataFreeIfNecessary(kudtable);
}

void KudReturn(Run& run, LinkFields* link) {
  Session& session = run.session;
  KudCarry& carry = run.engine->start.carry;
  SetArgument(run.vars, *link);
  std::string kudfilename = GetFirstCell(run.vars, "#KUDFILENAME");
  if (kudfilename.empty()) exit_message("KUD return filename not found");
  if (EqualsIgnoreCase(kudfilename, "ERROR")) exit_message("Cannot use KUDRETURN from non-KUD page");
  // The engine reads the way back, which the sandbox hides from page code; the answer stays
  // sandboxed until the way back is proven.
  SandboxLeave(run.files);
  Data* kept = GetData(run.vars, "#KUDRETURN");
  Data* kudtable = IsErrorTable(kept) ? nullptr : DataCopy(kept);
  DataFreeIfNecessary(kept);
  if (!kudtable) exit_message(Fmt("Unable to read return KUD file %s", FileNameInMessage(kudfilename).c_str()));
  CarryValues(run.vars, carry, kudtable, "VELMORA.R", false);
  std::string returnfile = LookupKUD(kudtable, "RETURNFILE");
  // The names the passed-back values go to, taken now: a restart below unwinds past this frame.
  std::vector<std::string> returned(kPassed + 1);
  for (int i = 1; i <= kPassed; ++i) returned[i] = LookupKUD(kudtable, Fmt("VELMORA.R%d", i));
  DataFreeIfNecessary(kudtable);
  if (returnfile.empty()) exit_message("Return page name missing in KUD file");
  std::string parent = GetFirstCell(run.vars, "#KUDPARENT");
  if (parent.empty()) exit_message("KUDPARENT not found (1)");
  if (EqualsIgnoreCase(parent, "ERROR")) exit_message("KUDPARENT not found");
  // Holding the sub-application's links is not enough: the browser that entered it proves it.
  Data* reference = GetData(run.vars, "#KUDPARENT");
  const std::string secret = reference->type == DATA_TEXT ? reference->cell(0, 1) : std::string();
  DataFreeIfNecessary(reference);
  if (!KudCookieProves(run.engine->start, session, secret)) {
    // A browser sends the cookie with no form posted from a page without an origin: the posted
    // way back (its fields now stored) answers with a redirect to a return link of its own, which
    // the browser follows with the cookie. Another browser restarts there.
    const char* method = ourGetenv("REQUEST_METHOD");
    if (method && std::string_view(method) == "POST") {
      PendingLink again = NewPendingLink(run);
      RecordPendingLink(run, again, "kudreturn.kud", nullptr, nullptr);
      exit_noerrormessage(again.text);
    }
    exit_to_firsthtml(run, "KUD return not proven by the caller's browser");
  }
  // The cookie stays: after Back, the sub-application's way back leads back again while its
  // session lives. The caller's page has its origin again.
  run.output.sandboxed = false;
  FreeAllVariableTables(run.vars);
  UnlockProgram(run.output);

  // The reference names files: its session numbers must be digits, as in a URL's token.
  SessionToken token;
  std::string error;
  if (!DecomposeToken(parent, token, error)) exit_message("Bad uid in KUDPARENT");
  session.pathsys = BucketBeside(session.pathsys, token.cachesubdir);
  session.cachesubdir = token.cachesubdir;
  session.uid = token.uid;
  session.sessionnumber = token.sessionnumber;
  session.BuildSessionFileNames();
  if (!IsRegularFile(session.vtable)) exit_to_firsthtml(run, "Error opening kudparent session variable table");
  PrepareResumedSession(run, token.linkcode, token.urlkey);

  *link = LinkFields();
  link->filename = returnfile;
  link->branchtype = kBranchPage;
  for (int i = 1; i <= kPassed; ++i) {
    if (returned[i].empty()) continue;
    EnginePutData(run.vars, returned[i], carry.values[i] ? carry.values[i] : DataCreateError());
    carry.values[i] = nullptr;
  }
}

void FollowKudLink(Run& run, LinkFields* link) {
  if (IsKudReturnLink(link->filename)) KudReturn(run, link);
  else if (IsKudLink(link->filename)) KudStart(run, *link);
}

LinkFields KudButtonLink(Run& run) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  // The page view that held the form, not merely the last one: another page view of the same
  // session may have come in since the form was sent.
  LockHist(engine.lock, session);
  int error = get_ifileln(run, engine.forms.kud_button_key, session.linkpageview);
  UnlockHist(engine.lock, session);
  if (error == 1) exit_message("Error processing KUD submit link");
  if (error != 0) exit_message("Error looking up KUD submit link");
  LinkFields link = DecodeLinkRecord(session.ifileln);
  session.ifileln.clear();
  return link;
}
