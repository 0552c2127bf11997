// The page run loop. The command-line run executes its page as one code block. For CGI runs this
// is a stand-in until the HTML walk lands: the page (plain or encoded) is sent as it is, without
// running its code or rewriting its links, and the session is saved as a run ends.
#include "engine/page_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/block_reader.h"
#include "core/mystring.h"
#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/config.h"
#include "engine/current_directory.h"
#include "engine/form_input.h"
#include "engine/history.h"
#include "engine/page_file.h"
#include "engine/session_globals.h"
#include "engine/start.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/delimited_files.h"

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

// The eight fields of a link record; a missing separator names the first field without an end.
std::vector<std::string> RecordFields(const std::string& record) {
  static const char* const kMissing[] = {
      "No Code String in History File Line",         "No Filename String in History File Line",
      "No Argument Name String in History File Line", "No Argument Value String in History File Line",
      "No Overlay Name String in History File Line", "No Overlay Offset String in History File Line",
      "No Branch Type String in History File Line"};
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (const char* missing : kMissing) {
    std::size_t sep = record.find('\x04', pos);
    if (sep == std::string::npos) exit_message(missing);
    fields.push_back(record.substr(pos, sep - pos));
    pos = sep + 1;
  }
  fields.push_back(record.substr(pos));
  return fields;
}

// A new session: the delimiters of /system/conf/delims.conf.
void ReadDelimiters() {
  SkipSandbox skip;
  Data* path = DataCreateString(constructfilename("/system/conf/delims.conf", kKudRead), "common");
  Data* delims = GetFile(path, ",", "common");
  DataFreeIfNecessary(path, "common");
  EnginePutData("#DELIMS", delims);
  DataFreeIfNecessary(delims, "common");
}

// The command-line run: the whole file is one code block.
void RunCommandLinePage(const std::string& shown) {
  std::ifstream in(ifile, std::ios::binary);
  if (!in) exit_message(Fmt("Error opening input file %s\n", shown.c_str()));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) exit_message(Fmt("Error reading html %s\n", shown.c_str()));
  std::string inputbuffer = text.str();
  inputbuffer += ">>";
  overlaybegin = 0;
  call_parser(inputbuffer);
}

}  // namespace

void DisplayData(Data* value) { Display(value, false); }
void DisplayExitData(Data* value) { Display(value, true); }

void common() {
  lay = 0;
  tempbuff.clear();
  std::vector<std::string> fields = RecordFields(ifileln);
  if (doing_start) {
    read_startvbl();
    ReadDelimiters();
  } else {
    CreateVnameList(fields[7]);
  }
  ifileln.clear();
  ReadRequestInput(doing_command_line || DoingExecStart);
  if (std::atoi(fields[6].c_str()) != kBranchPage) exit_message("Bad URL");
  if (!fields[2].empty()) PutData(fields[2], DataCreateString(fields[3], "common"));
  lay = 2;
  std::string page = fields[1];
  if (page.empty() || page[0] != '/') page.insert(0, "/");
  std::string shown = page.substr(0, page.find('#'));
  ifile = constructfilename(shown, kKudRead);
  EnginePutData("#BACK", DataCreateString(page, "common"));
  EnginePutData("#CURR", DataCreateString(page, "common"));
  std::string dir = ifile;
  const EngineConfig& c = engine_config;
  if (!c.pathhtml.empty() && dir.compare(0, c.pathhtml.size(), c.pathhtml) == 0) dir.erase(0, c.pathhtml.size());
  else dir.erase(0, std::min(dir.size(), c.physicalpathpublic.size()));
  currentdirectory = dir.substr(0, dir.rfind('/') + 1);
  if (doing_command_line) {
    RunCommandLinePage(shown);
    return;
  }
  outputbuffer += LoadPageFile(ifile, shown);
  SaveOrDeleteSessionFiles();
  CompleteHeader();
  WriteStdout(outputbuffer);
  outputbuffer.clear();
  RestoreRunUmask();
  UnlockProgram();
}
