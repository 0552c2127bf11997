// The engine's configuration: karvis.conf and the lists read from /system/conf, fixed for the run.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// kDefault<key> for every number key of karvis.conf.
#define KARVIS_TEXT(...)
#define KARVIS_NUMBER(key, member, read, default_value, ...) constexpr int kDefault##key = default_value;
#define KARVIS_CACHE(...)
#define KARVIS_SYSTEM(...)
#include "settings/config_keys.def"

struct Errors;

struct EngineConfig {
  // Where the configuration comes from; the entry sets these before read_perm_file.
  std::string pathcgi;      // the CGI directory
  std::string comconffile;  // command-line run: the configuration file named, or empty

  // karvis.conf, one member for each row of settings/config_keys.def
#define KARVIS_TEXT(key, member, ...) std::string member;
#define KARVIS_NUMBER(key, member, ...) int member = kDefault##key;
#define KARVIS_CACHE(...)
#define KARVIS_SYSTEM(...)
#include "settings/config_keys.def"
  // KARVISCache with its links resolved; empty in a command-line run, which keeps no sessions
  std::string sessioncache;

  // /system/conf lists; only membership is ever tested.
  std::vector<std::string> extensionslist;  // exts.conf
  std::vector<std::string> accesshtmllist;  // access.conf, or a member host's JUMP rows
  int doautoexpire = 0;                     // restart.conf: 0 none, 1 auto, 2 autoexpiretag
  std::string autoexpiretag;
  std::string homefilecontents;  // gethomepage's copy of home.conf

  // DBLockType, IPSecurity and CookieSecurity as the file gives them, in its order: the names of
  // the system variables (KARVIS.DBLOCKTYPE, ...) and their values, which the engine puts into
  // the variables of the current scope once the file is read.
  std::vector<std::pair<std::string, std::string>> system_variables;
};

// True when relative script names start at the tree's root (UseRelativePath N).
bool UseRootRelativePaths(const EngineConfig& config);

// Reads karvis.conf (or the command-line file, or the command-line defaults). Fatal on a
// missing file or a missing required key. KARVISCache goes to `pathsys`, the session's.
void read_perm_file(EngineConfig& config, std::string& pathsys, const Errors& errors);

void fix_slashes(std::string& str);

// The file read_perm_file reads; nullopt in a command-line run that names none.
std::optional<std::string> ConfigFilePath(const EngineConfig& config, const Errors& errors);

constexpr std::size_t kConfigLineLimit = 20000;  // characters a karvis.conf line is read in

// One line of karvis.conf split as the reader sees it.
struct ConfigLine {
  bool is_entry = false;  // false for an empty or comment line
  std::string_view key;
  std::string_view value;  // the first word after the key
};
ConfigLine SplitConfigLine(std::string_view line);

// Why karvis.conf cannot carry `key` with `value` as a row its reader gives back as written
// (the value would be cut, or become a comment, another key or a line of its own); empty when
// it can. PUTSYSCONF writes nothing while a row has a reason.
std::string ConfigEntryRefusal(std::string_view key, std::string_view value);

// The lines of a text file's contents as a reader of text lines of at most `limit` characters
// sees them: CR LF counts as LF, a longer line comes in pieces; the line end is kept.
class TextLines {
 public:
  TextLines(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}
  bool Next(std::string& line);
  // The next line of at most `limit` characters before its line end; a longer line is passed
  // over whole, so no piece of it is taken for a line.
  bool NextWhole(std::string& line);

 private:
  std::string_view text_;
  std::size_t limit_;
  std::size_t pos_ = 0;
};

// `line` without its line end (a line feed, a carriage return, or both).
std::string_view WithoutLineEnd(std::string_view line);
