#include "engine/page_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/block_reader.h"
#include "core/data.h"
#include "core/errors.h"
#include "core/interim_deps.h"
#include "engine/config.h"
#include "engine/current_directory.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/delimited_files.h"
#include "core/mystring.h"
#include "core/output.h"
#include "engine/startmain.h"

long lay = 0;
std::string file_exit;
int gotocounter = 0;

namespace {

std::string tempbuff;  // the display buffer of the running block

void Display(Data* value, bool exitdata) {
  if (!value || value->type != DATA_TEXT) return;
  for (auto& cell : value->text) {
    if (cell.empty()) continue;
    if (doing_command_line) {
      WriteStdout(cell);
      continue;
    }
    if (exitdata) {
      for (char& c : cell)
        if (c == '\x03') c = '\x01';
      tempbuff += '\x03';
      tempbuff += cell;
      tempbuff += '\x03';
    } else {
      tempbuff += cell;
    }
  }
}

}  // namespace

void DisplayData(Data* value) { Display(value, false); }
void DisplayExitData(Data* value) { Display(value, true); }

int getfiletype(std::string_view filename) {
  std::size_t blank = filename.find(' ');
  std::string_view name = filename.substr(0, blank);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 2;
  std::string ext = GetUpperString(name.substr(dot + 1));
  if (ext.find("HTM") != std::string::npos) return 1;
  if (ext.find("MAP") != std::string::npos) return 3;
  return 4;
}

void common() {
  lay = 0;
  tempbuff.clear();
  // A new session: the delimiters of /system/conf/delims.conf.
  {
    SkipSandbox skip;
    Data* path = DataCreateString(constructfilename("/system/conf/delims.conf", kKudRead), "common");
    Data* delims = GetFile(path, ",", "common");
    DataFreeIfNecessary(path, "common");
    EnginePutData("#DELIMS", delims);
    DataFreeIfNecessary(delims, "common");
  }
  // The first page's link record carries the page and its kind.
  std::string page = first_page;
  if (getfiletype(page) != 1) exit_message("Bad URL");
  lay = 2;
  if (page.empty() || page[0] != '/') page.insert(0, "/");
  std::size_t hash = page.find('#');
  std::string shown = page.substr(0, hash);
  std::string ifile = constructfilename(shown, kKudRead);
  Data* name = DataCreateString(page, "common");
  EnginePutData("#BACK", name);
  DataFreeIfNecessary(name, "common");
  name = DataCreateString(page, "common");
  EnginePutData("#CURR", name);
  DataFreeIfNecessary(name, "common");
  std::string dir = ifile;
  const std::string& pathhtml = engine_config.pathhtml;
  if (!pathhtml.empty() && dir.rfind(pathhtml, 0) == 0) dir.erase(0, pathhtml.size());
  else dir.erase(0, std::min(dir.size(), engine_config.physicalpathpublic.size()));
  currentdirectory = dir.substr(0, dir.rfind('/') + 1);
  std::ifstream in(ifile, std::ios::binary);
  if (!in) {
    ErrmsgPrintf("Error opening input file %s\n", shown.c_str());
    exit_message(errmsg);
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    ErrmsgPrintf("Error reading html %s\n", shown.c_str());
    exit_message(errmsg);
  }
  std::string inputbuffer = text.str();
  inputbuffer += ">>";
  overlaybegin = 0;
  call_parser(inputbuffer);
}
