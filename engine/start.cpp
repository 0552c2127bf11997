/*
 * Starts a new session and hands it to the page run. Control enters at startmain, which settles
 * the configuration, picks and checks the first page, takes a session number, creates the history
 * files, fills the starting variables and then calls common. A start comes from the web server,
 * from the command line, or from inside a request that has already read its configuration; the
 * command line gets fixed names and no history files. A sweep of expired sessions is only noted in
 * the engine's start state here, and SweepOnceAnswered carries it out later.
 */
#include "engine/start.h"

#include <unistd.h>

#include <climits>
#include <ctime>
#include <string>
#include <string_view>

#include "core/data.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variable_file.h"
#include "core/variables.h"
#include "engine/cgi_directory.h"
#include "engine/config_lists.h"
#include "engine/engine_state.h"
#include "engine/file_type.h"
#include "engine/history.h"
#include "engine/kud.h"
#include "engine/link_prefixes.h"
#include "engine/new_session.h"
#include "engine/page_run.h"
#include "engine/program_slots.h"
#include "engine/run_umask.h"
#include "engine/session_link.h"
#include "engine/session_lock.h"
#include "engine/system_table.h"
#include "files/cache_clean.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "platform/files.h"
#include "platform/owner_only.h"
#include "platform/random15.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

constexpr std::size_t kMaxPageName = 256;

void SetText(Variables& vars, const char* name, std::string_view text) {
  EnginePutData(vars, name, DataCreateString(text));
}

// An unset environment variable is stored as an error value, not as empty text, so the two stay
// distinguishable.
void SetEnvironmentValue(Variables& vars, const char* name, const char* variable) {
  const char* value = ourGetenv(variable);
  EnginePutData(vars, name, value ? DataCreateString(value) : DataCreateError());
}

std::string CurrentWorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  // The buffer is PATH_MAX bytes of zeros, so it is cut at the first NUL to leave just the path.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer.substr(0, kMaxPageName);
}

// The first page of the session, as named, without leading slashes and one trailing slash.
std::string FirstPage(Run& run, char** argv, const NewSessionRequest* inside) {
  std::string page;
  if (inside) {
    page = inside->page;
  } else if (run.errors.doing_command_line) {
    page = argv[1];
    if (page.empty()) exit_message("usage: start karvisfile [configfile]");
  } else if (const char* path_info = ourGetenv("PATH_INFO")) {
    page = path_info;
  } else {
    page = gethomepage(run.settings, run.files);
  }
  // A page of slashes alone finds no other character; the min turns that npos into the full size,
  // so the page becomes empty and the home page applies. "//shop/" ends up as "shop".
  page.erase(0, std::min(page.find_first_not_of('/'), page.size()));
  // An empty first line of home.conf names no page: the default home page stands in.
  if (page.empty()) page = gethomepage(run.settings, run.files);
  if (page.empty()) page = "index.html";
  if (page.back() == '/') page.pop_back();
  if (page.size() > kMaxPageName)
    exit_message(Fmt("HTML Filename Exceeds %d Characters", static_cast<int>(kMaxPageName)));
  return page;
}

// One of the two places, private or public, being a directory is enough.
bool NamesDirectory(const Settings& settings, Files& files, const std::string& page) {
  std::string privatedir, publicdir;
  awputdir(settings, files, "/" + page, &privatedir, &publicdir, kKudRead);
  return (!privatedir.empty() && IsDirectory(privatedir)) || (!publicdir.empty() && IsDirectory(publicdir));
}

// The index with the key and a placeholder record for page view 1, and an empty record file.
void CreateHistoryFiles(const Session& session, EngineSessionLock& lock) {
  // The lock spans both files, so another run that takes it does not meet an index without its
  // record file.
  LockHist(lock, session);
  OwnedFile index = CreateOwnerOnly(session.sessionheader, "wb");
  if (!index) exit_message("Can't Create Session Header File");
  std::string head = session.sessionkey;
  for (int i = 0; i < 3; ++i) AppendInt32(head, 8);
  // Buffered bytes may fail to reach the disk until the close, so the close is checked along with
  // the write.
  if (std::fwrite(head.data(), 1, head.size(), index.get()) != head.size() || CloseFile(index) != 0)
    exit_message("Can't Write Pre-Header To Session Data File");
  OwnedFile data = CreateOwnerOnly(session.sessiondata, "wb");
  if (!data || CloseFile(data) != 0) exit_message("Can't Create Session Data File");
  UnlockHist(lock, session);
}

// The values karvis.conf gives every new session.
void PutSystemVariables(Run& run) {
  for (const auto& [name, value] : run.settings.config.system_variables)
    EnginePutData(run.vars, name, DataCreateString(value));
}

// The URL path of the CGI directory, which the new session's links start with.
void SetCgiDirectory(Run& run) {
  const char* script_name = ourGetenv("SCRIPT_NAME");
  if (!script_name) exit_message("SCRIPT_NAME Is Missing.");
  std::string_view script = script_name;
  std::size_t slash = script.rfind('/');
  // "/cgi-bin/run" gives the prefix plus "/cgi-bin"; "/run", or a name with no slash, gives the
  // prefix alone.
  run.engine->links.cgidir =
      run.settings.config.scriptprefix + std::string(script.substr(0, slash == std::string_view::npos ? 0 : slash));
}

// The configuration of a request that starts a session.
void start_read_config(Run& run) {
  if (run.errors.doing_command_line) {
    run.settings.config.pathcgi = CurrentWorkingDirectory();
    ReadEngineConfiguration(run);
    run.engine->links.cgidir = "/cmdonly";
  } else {
    if (!CgiFieldComplete(CgiDirectorySlot())) exit_message("Configuration failure");
    if (!ourGetenv("SCRIPT_NAME")) exit_message("SCRIPT_NAME Is Missing.");
    ReadEngineConfiguration(run);
    SetCgiDirectory(run);
  }
  // Comes last because the values are those the configuration read has just filled in.
  PutSystemVariables(run);
}

}  // namespace

void ReadEngineConfiguration(Run& run) {
  read_perm_file(run.settings.config, run.session.pathsys, run.errors);
  // A copy of the root is kept because session.pathsys later becomes the folder of the one
  // session.
  run.engine->start.cache_root = run.session.pathsys;
  SetRunMemoryBound(static_cast<std::size_t>(run.settings.config.runmemorylimit));
}

int startmain(Run& run, int argc, char** argv, const NewSessionRequest* inside) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  EngineStart& start = engine.start;
  PushVariableTable(run.vars);
  if (inside) {
    // The request read the configuration before it asked for this session.
    start.inside_request = true;
    // Both calls are also part of start_read_config, which is skipped for an inside request.
    PutSystemVariables(run);
    SetCgiDirectory(run);
  } else {
    run.settings.config.comconffile.clear();
    // Under a web server program arguments never make a command-line run.
    if (!ourGetenv("PATH_INFO") && argc > 1 && !ourGetenv("GATEWAY_INTERFACE")) {
      run.errors.doing_command_line = true;
      if (argc > 2) run.settings.config.comconffile = argv[2];
    }
    if (!run.errors.doing_command_line) WriteContentTypeLine(run.output);
  }
  run.errors.debug = 0;
  SetRunUmask(start);
  if (!inside) start_read_config(run);
  session.HomeName = run.settings.config.MemberName;
  std::string page = FirstPage(run, argv, inside);
  if (!inside) {
    read_startlist(run.settings, run.files);
    read_extslist(run.settings, run.files);
    read_expire(run.settings, run.files);
  }
  const bool sub_application = inside && inside->sub_application;
  std::time_t t = std::time(nullptr);
  // The clock seeds run.random, but the session key below is drawn from the operating system, so
  // it does not follow from the start time.
  SeedRandom15(run.random, static_cast<std::uint32_t>(t));
  session.sessionkey = NewSessionKey();
  // Stays 1 on the command line, matching the fixed uid below; otherwise glxU sets it.
  long userno = 1;
  if (!run.errors.doing_command_line) {
    // The entry is judged before a session number is taken: a refused one leaves no files.
    run.settings.currentdirectory.clear();
    // The directory is completed before the access check, so the list is asked about
    // "shop/index.html" rather than "shop". A sub-application skips both steps.
    if (!sub_application && NamesDirectory(run.settings, run.files, page))
      page += "/" + gethomepage(run.settings, run.files);
    if (!sub_application && !SearchInList(page, run.settings.config.accesshtmllist))
      exit_message("Unauthorized Entry File - " + FileNameInMessage(page),
                   IsRegularFile(constructfilename(run.settings, run.files, "/" + page, kKudRead))
                       ? std::string_view()
                       : "there is no such page");
    glxU(run, t, &userno);
    // Expired sessions go by themselves: a few on a share of the starts, which are what make them.
    const int every = run.settings.config.sessionsweep;
    // Zero or less turns sweeping off and also keeps the remainder from dividing by zero. With 50,
    // sessions 50, 100 and 150 each note a sweep.
    if (every > 0 && userno % every == 0) {
      engine.start.sweep_bucket = session.pathsys;
      engine.start.sweep_own_number = session.uid;
      engine.start.sweep_timeout_minutes = run.settings.config.timedif;
    }
  } else {
    session.cachesubdir = "00";
    session.uid = "1";
    session.myflock = "1.lck";
    session.fulock = "1.opn";
    session.vtable = "1.v";
    session.ofile = "1.out";
    session.tempfile = "1.temp";
  }
  // The record is made from the page as completed, so that a directory starts on its home page.
  session.ifileln = std::string("\x04") + page + "\x04\x04\x04\x04\x04" + std::to_string(getfiletype(page)) + "\x04";
  if (sub_application) KudEnterSession(run);
  session.sessionheader = SessionFileName(session.pathsys, std::to_string(userno), ".a");
  session.sessiondata = SessionFileName(session.pathsys, std::to_string(userno), ".b");
  session.sessionnumber = 1;
  // Needs the two file names set just above and the session key, which opens the index.
  if (!run.errors.doing_command_line) CreateHistoryFiles(session, engine.lock);
  SetText(run.vars, "#DEBUG", "0");
  SetEnvironmentValue(run.vars, "#REFERER", "HTTP_REFERER");
  SetEnvironmentValue(run.vars, "#REMOTE_ADDR", "REMOTE_ADDR");
  BuildNewSessionLinkPrefixes(run, userno);
  std::string isp = IspMessageSlot();
  // The slot's text ends at its first NUL, or at its full length if it has none. An empty text or
  // one starting with '#' sets no variable.
  isp.resize(std::min(isp.find('\0'), isp.size()));
  if (!isp.empty() && isp[0] != '#') SetText(run.vars, "KARVIS.ISPMESSAGE", isp);
  if (inside) SetText(run.vars, "TAG", inside->tag);
  if (run.errors.doing_command_line) {
    Data* arguments = DataCreateText();
    // Index 0 holds the program name, so the page is at index 1 and a configuration file at index
    // 2.
    for (int i = 0; i < argc; ++i) DataPutIndex(arguments, i, 0, argv[i]);
    EnginePutData(run.vars, "KARVIS.ARGUMENTS", arguments);
  }
  SetText(run.vars, "KARVIS.STARTCGIDIR", engine.links.cgidir);
  SetText(run.vars, "KARVIS.MEMBERNAME", run.settings.config.MemberName);
  // Set just before common takes over, when the record, link prefixes and starting variables are
  // in place.
  session.doing_start = 1;
  common(run);
  return 0;
}

// An empty bucket means that no sweep was noted. Clearing it afterwards makes a second call do
// nothing.
void SweepOnceAnswered(Run& run) {
  EngineStart& start = run.engine->start;
  if (start.sweep_bucket.empty()) return;
  // The visitor does not wait for it: the answer ends first.
  EndAnswer(run.output);
  SweepExpiredSessions(start.sweep_bucket, start.sweep_own_number, start.sweep_timeout_minutes);
  start.sweep_bucket.clear();
}
