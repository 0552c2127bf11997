// Stands in for the page run loop until it lands: decodes the clicked link's record and the form
// input, loads the page (plain or encoded) and sends its text as it is, without running its code
// or rewriting its links, then saves the session as a run ends.
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/current_directory.h"
#include "engine/config.h"
#include "engine/file_type.h"
#include "engine/form_input.h"
#include "engine/history.h"
#include "engine/page_file.h"
#include "engine/page_run.h"
#include "engine/session_globals.h"
#include "engine/start.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"

namespace {

// Splits the record at its first seven \x04 into eight fields; the last takes all that remains,
// later separators included. A record with fewer separators ends the run with the message for the
// first field that lacks its end.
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

}  // namespace

void common() {
  std::vector<std::string> fields = RecordFields(ifileln);
  if (doing_start) read_startvbl();
  else CreateVnameList(fields[7]);
  ifileln.clear();
  ReadRequestInput(doing_command_line || DoingExecStart);
  // atoi gives 0 for text without a leading number; only the value of a page branch lets the run
  // go on.
  if (std::atoi(fields[6].c_str()) != kBranchPage) exit_message("Bad URL");
  if (!fields[2].empty()) PutData(fields[2], DataCreateString(fields[3], "common"));
  std::string page = fields[1];
  if (page.empty() || page[0] != '/') page.insert(0, "/");
  // A file name field of a.html#top makes page /a.html#top and shown /a.html: the file is looked
  // up without the fragment, while #BACK and #CURR keep it.
  std::string shown = page.substr(0, page.find('#'));
  ifile = constructfilename(shown, kKudRead);
  EnginePutData("#BACK", DataCreateString(page, "common"));
  EnginePutData("#CURR", DataCreateString(page, "common"));
  std::string dir = ifile;
  const EngineConfig& c = engine_config;
  // With pathhtml /w/html, the file /w/html/docs/a.html leaves /docs/a.html here and /docs/ as the
  // current directory.
  if (!c.pathhtml.empty() && dir.compare(0, c.pathhtml.size(), c.pathhtml) == 0) dir.erase(0, c.pathhtml.size());
  else dir.erase(0, std::min(dir.size(), c.physicalpathpublic.size()));
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the current directory becomes
  // empty.
  currentdirectory = dir.substr(0, dir.rfind('/') + 1);
  outputbuffer += LoadPageFile(ifile, shown);
  // A command-line run writes the bare page text and skips the session save, the header and the
  // unlocking below.
  if (doing_command_line) {
    WriteStdout(outputbuffer);
    return;
  }
  SaveOrDeleteSessionFiles();
  CompleteHeader();
  WriteStdout(outputbuffer);
  outputbuffer.clear();
  RestoreRunUmask();
  UnlockProgram();
}
