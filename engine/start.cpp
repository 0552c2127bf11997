#include "engine/start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variable_file.h"
#include "core/variables.h"
#include "engine/cgi_directory.h"
#include "language/run.h"
#include "settings/config.h"
#include "engine/config_lists.h"
#include "settings/current_directory.h"
#include "engine/file_type.h"
#include "engine/history.h"
#include "engine/kud.h"
#include "engine/link_prefixes.h"
#include "engine/page_run.h"
#include "engine/program_slots.h"
#include "language/run.h"
#include "engine/session_lock.h"
#include "engine/system_table.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "platform/os_random.h"
#include "platform/random15.h"

int DoingExecStart = 0;
std::string DoingExecPage;
std::string DoingExecTag;

namespace {

constexpr std::size_t kMaxPageName = 256;

bool umask_set = false;
mode_t old_umask = 0;

void SetText(const char* name, std::string_view text) { EnginePutData(name, DataCreateString(text, "startmain")); }

void SetEnvironmentValue(const char* name, const char* variable) {
  const char* value = ourGetenv(variable);
  EnginePutData(name, value ? DataCreateString(value, "startmain") : DataCreateError("startmain"));
}

std::string CurrentWorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer.substr(0, kMaxPageName);
}

// The first page of the session, as named, without leading slashes and one trailing slash.
std::string FirstPage(int, char** argv) {
  std::string page;
  if (doing_command_line) {
    page = argv[1];
    if (page.empty()) exit_message("usage: start karvisfile [configfile]");
  } else if (DoingExecStart) {
    page = DoingExecPage;
  } else if (const char* path_info = ourGetenv("PATH_INFO")) {
    page = path_info;
  } else {
    page = gethomepage();
  }
  page.erase(0, std::min(page.find_first_not_of('/'), page.size()));
  // An empty first line of home.conf names no page: the default home page stands in.
  if (page.empty()) page = gethomepage();
  if (page.empty()) page = "index.html";
  if (page.back() == '/') page.pop_back();
  if (page.size() > kMaxPageName) exit_message(Fmt("HTML Filename Exceeds %d Characters", static_cast<int>(kMaxPageName)));
  return page;
}

bool NamesDirectory(const std::string& page) {
  std::string privatedir, publicdir;
  awputdir(CurrentRun().settings, "/" + page, &privatedir, &publicdir, kKudRead);
  return (!privatedir.empty() && IsDirectory(privatedir)) || (!publicdir.empty() && IsDirectory(publicdir));
}

// The index with the key and a placeholder record for page view 1, and an empty record file.
void CreateHistoryFiles() {
  Session& session = CurrentRun().session;
  LockHist();
  std::FILE* index = std::fopen(session.sessionheader.c_str(), "wb");
  if (!index) exit_message("Can't Create Session Header File");
  std::string head = session.sessionkey;
  for (int i = 0; i < 3; ++i) AppendInt32(head, 8);
  if (std::fwrite(head.data(), 1, head.size(), index) != head.size() || std::fclose(index) != 0)
    exit_message("Can't Write Pre-Header To Session Data File");
  std::FILE* data = std::fopen(session.sessiondata.c_str(), "wb");
  if (!data || std::fclose(data) != 0) exit_message("Can't Create Session Data File");
  UnlockHist();
}

}  // namespace

void SetRunUmask() {
  mode_t old = ::umask(022);
  if (!umask_set) old_umask = old;
  umask_set = true;
}

void RestoreRunUmask() {
  if (umask_set) ::umask(old_umask);
}

void ReadEngineConfiguration() { read_perm_file(CurrentRun().settings.config, CurrentRun().session.pathsys); }

int start_read_config() {
  if (doing_command_line) {
    CurrentRun().settings.config.pathcgi = CurrentWorkingDirectory();
    ReadEngineConfiguration();
    cgidir = "/cmdonly";
    return 0;
  }
  if (!CgiFieldComplete(CgiDirectorySlot())) exit_message("Configuration failure");
  const char* script_name = ourGetenv("SCRIPT_NAME");
  if (!script_name) exit_message("SCRIPT_NAME Is Missing.");
  ReadEngineConfiguration();
  std::string_view script = script_name;
  std::size_t slash = script.rfind('/');
  cgidir = CurrentRun().settings.config.scriptprefix + std::string(script.substr(0, slash == std::string_view::npos ? 0 : slash));
  return 0;
}

int startmain(int argc, char** argv) {
  Session& session = CurrentRun().session;
  CurrentRun().settings.config.comconffile.clear();
  PushVariableTable();
  // Under a web server program arguments never make a command-line run.
  if (!DoingExecStart && !ourGetenv("PATH_INFO") && argc > 1 && !ourGetenv("GATEWAY_INTERFACE")) {
    doing_command_line = true;
    if (argc > 2) CurrentRun().settings.config.comconffile = argv[2];
  }
  if (!doing_command_line && !DoingExecStart) WriteContentTypeLine();
  debug = 0;
  SetRunUmask();
  start_read_config();
  session.HomeName = CurrentRun().settings.config.MemberName;
  std::string page = FirstPage(argc, argv);
  read_startlist();
  read_extslist();
  read_expire();
  std::time_t t = std::time(nullptr);
  SeedRandom15(CurrentRun().random, static_cast<std::uint32_t>(t));
  session.sessionkey = Fmt("%08u", OsRandomBelow(100000000));
  long userno = 1;
  if (!doing_command_line) {
    glxU(t, &userno);
    CurrentRun().settings.currentdirectory.clear();
    if (!DoingKUDStart && NamesDirectory(page)) page += "/" + gethomepage();
    if (!DoingKUDStart && !SearchInList(page, CurrentRun().settings.config.accesshtmllist))
      exit_message("Unauthorized Entry File - " + FileNameInMessage(page));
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
  if (DoingKUDStart) KudEnterSession();
  session.sessionheader = session.pathsys + "/" + std::to_string(userno) + ".a";
  session.sessiondata = session.pathsys + "/" + std::to_string(userno) + ".b";
  session.sessionnumber = 1;
  if (!doing_command_line) CreateHistoryFiles();
  SetText("#DEBUG", "0");
  SetEnvironmentValue("#REFERER", "HTTP_REFERER");
  SetEnvironmentValue("#REMOTE_ADDR", "REMOTE_ADDR");
  BuildNewSessionLinkPrefixes(userno);
  std::string isp = IspMessageSlot();
  isp.resize(std::min(isp.find('\0'), isp.size()));
  if (!isp.empty() && isp[0] != '#') SetText("KARVIS.ISPMESSAGE", isp);
  if (DoingExecStart) SetText("TAG", DoingExecTag);
  if (doing_command_line) {
    Data* arguments = DataCreateText();
    for (int i = 0; i < argc; ++i) DataPutIndex(arguments, i, 0, argv[i], "startmain");
    EnginePutData("KARVIS.ARGUMENTS", arguments);
  }
  SetText("KARVIS.STARTCGIDIR", cgidir);
  SetText("KARVIS.MEMBERNAME", CurrentRun().settings.config.MemberName);
  session.doing_start = 1;
  common();
  return 0;
}

void RestartOnPage(std::string_view page, std::string_view tag) {
  // A push run has written no content-type line yet; the restart page needs one.
  WriteContentTypeLine();
  DoingExecStart = 1;
  DoingExecPage = page;
  DoingExecTag = tag;
  static char program[] = "karvis.exe";
  char* argv[] = {program, nullptr};
  startmain(1, argv);
}
