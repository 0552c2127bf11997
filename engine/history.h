// The session history: the index (.a) of page views and the link records (.b) of every link the
// engine put into a page, recorded while the page is produced and saved at the end of the run.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/history_index.h"
#include "engine/page_links.h"

struct Run;
struct Settings;

// The byte transform of a link-record line, keyed by the sum of the key's character codes; its
// own inverse. A line without LF and NUL gets none.
void ScrambleLinkRecord(std::string& line, std::string_view key);
// The key of the history scrambling: ENCHost, or the domain name when it is empty.
std::string_view HistoryScrambleKey(const Settings& settings);

// The unscrambled record of one link, without its line feed.
std::string LinkRecord(const BranchStruct& branch, long offset, std::string_view formvariables);
// The link record's fields.
struct LinkFields {
  std::string code;
  std::string filename;
  std::string argname;
  std::string argvalue;
  std::string overlay;
  long overlayoffset = 0;
  long branchtype = 0;
  std::string formvariables;
};
// Splits a link record; fatal when a field has no end.
LinkFields DecodeLinkRecord(std::string_view line);

// Finds the link record whose code is `ifile` among the records of page view `pageview`: 0 with
// the record in ifileln, or an error number (1 when the index cannot be opened).
int get_ifileln(Run& run, std::string_view ifile, long pageview);
void AddBranch(Run& run, long idx, long key, std::string_view hrefstring);
// The save time a variable file is written with: NOW on the plain server clock.
std::string SessionSaveTime(Run& run);
void SaveHistoryAndDataFiles(Run& run, int savevartable);
void DeleteHistoryAndDataFiles(Run& run);
// KARVIS.LOGOUT "YES": the session's files are deleted (its variables stay in the run); whether
// they were.
bool DeleteSessionIfEnded(Run& run);
// The end of a run: the history and variables saved, or deleted when KARVIS.LOGOUT is "YES".
// When KARVIS.NEWKEY is "YES" the session is saved under a new key, and the links of this page
// view in the texts `sent` (what the run is about to send) get it.
void SaveOrDeleteSessionFiles(Run& run, std::initializer_list<std::string*> sent);
