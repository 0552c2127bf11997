/*
 * Runs one page from the command line. The settings and the page name are filled in first, then
 * named values are put through PutText and PutEnvironment, and common() takes over last.
 * PushVariableTable comes before the first value is put, and first_page is set before common()
 * runs.
 */
#include "engine/startmain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/interim_deps.h"
#include "core/mystring.h"
#include "engine/config.h"
#include "engine/config_lists.h"
#include "engine/page_run.h"
#include "engine/session_globals.h"

std::string first_page;
std::string cgidir;

namespace {

void PutText(const char* name, std::string_view text) {
  Data* value = DataCreateString(text, "startmain");
  EnginePutData(name, value);
  DataFreeIfNecessary(value, "startmain");
}

// A variable missing from the environment is put as an error value rather than as empty text, so
// the two stay distinct.
void PutEnvironment(const char* name, const char* variable) {
  const char* value = ourGetenv(variable);
  Data* data = value ? DataCreateString(value, "startmain") : DataCreateError("startmain");
  EnginePutData(name, data);
  DataFreeIfNecessary(data, "startmain");
}

}  // namespace

int startmain(int argc, char** argv) {
  engine_config.comconffile.clear();
  PushVariableTable();
  doing_command_line = true;
  if (argc > 2) engine_config.comconffile = argv[2];
  debug = 0;
  umask(022);
  char cwd[257];
  engine_config.pathcgi = getcwd(cwd, sizeof cwd) ? cwd : ".";
  read_perm_file();
  HomeName = engine_config.MemberName;
  cgidir = "/cmdonly";
  std::string page = argv[1];
  if (page.empty()) exit_message("usage: start karvisfile [configfile]");
  // All leading slashes go but only one trailing slash: "//docs/a/" becomes "docs/a". A name made
  // of slashes alone ends up empty here and is replaced by the home page.
  std::size_t skip = page.find_first_not_of('/');
  page.erase(0, skip == std::string::npos ? page.size() : skip);
  if (page.empty()) page = gethomepage();
  if (page.back() == '/') page.pop_back();
  if (page.size() > 256) {
    ErrmsgPrintf("HTML Filename Exceeds %d Characters", 256);
    exit_message(errmsg);
  }
  first_page = page;
  PutText("#DEBUG", "0");
  PutEnvironment("#REFERER", "HTTP_REFERER");
  PutEnvironment("#REMOTE_ADDR", "REMOTE_ADDR");
  Data* arguments = DataCreateText();
  // Index 0 holds argv[0], so the page name stands at index 1.
  for (int i = 0; i < argc; ++i) DataPutIndex(arguments, i, 0, argv[i], "startmain");
  EnginePutData("KARVIS.ARGUMENTS", arguments);
  DataFreeIfNecessary(arguments, "startmain");
  PutText("KARVIS.STARTCGIDIR", cgidir);
  PutText("KARVIS.MEMBERNAME", engine_config.MemberName);
  doing_start = 1;
  common();
  return 0;
}
