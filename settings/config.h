// The engine's configuration: karvis.conf and the lists read from /system/conf, fixed for the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int kDefaultRunLimit = 60;
constexpr int kMaxRunLimit = 86400;
// What one expansion of a ZQR file may write: bytes, and times the size of the file.
constexpr int kDefaultUncramLimit = 1 << 30;
constexpr int kDefaultUncramRatio = 1000;
// The pixels of all the frames of one image read from a file, together.
constexpr int kDefaultGifPixelLimit = 1 << 26;
constexpr int kDefaultRequestBodyLimit = 16 * 1024 * 1024;
constexpr int kDefaultSessionValueLimit = 4 * 1024 * 1024;
// Megabytes the engine may hold while it runs one request.
constexpr int kDefaultRunMemoryLimit = 512;

struct Errors;

struct EngineConfig {
  // Where the configuration comes from; the entry sets these before read_perm_file.
  std::string pathcgi;      // the CGI directory
  std::string comconffile;  // command-line run: the configuration file named, or empty

  // karvis.conf
  std::string virpathpublic;       // PublicURLPrefix
  std::string MemberName;          // MemberName
  std::string enchost;             // ENCHost
  std::string overlaysextension;   // KARVISExtension
  std::string physicalpathpublic;  // DocumentPath: root of the public tree
  std::string pathhtml;            // KARVISPrivate: root of the private tree
  std::string mailprogram;         // MailProgram
  std::string domainname;          // DomainName
  std::string UseRelativePath;     // UseRelativePath
  std::string scriptprefix;        // ScriptPrefix
  std::string servicetype;         // ServiceType
  std::string wwwstring;           // AddWWW
  std::string systemdirectory;     // SystemDirectory
  std::string
      sessioncache;     // KARVISCache with its links resolved; empty in a command-line run, which keeps no sessions
  std::string portnum;  // PortNum, with its ':'
  int timedif = -1;     // Timeout, minutes
  int CgiWrapCpuLim = 10000;
  int CgiWrapVmemLim = 20000000;
  int CgiWrapDataLim = 20000000;
  int CgiWrapStackLim = 2000000;
  int cachedepth = -1;                                // BackLimit
  int cachedirectories = 1;                           // CacheDirectories
  int runlimit = kDefaultRunLimit;                    // RunLimit: seconds a page run may take
  int uncramlimit = kDefaultUncramLimit;              // UncramLimit: bytes FILEUNCRAM may write
  int uncramratio = kDefaultUncramRatio;              // UncramRatio: times its input it may write
  int gifpixellimit = kDefaultGifPixelLimit;          // GifPixelLimit: pixels of one loaded image
  int requestbodylimit = kDefaultRequestBodyLimit;    // RequestBodyLimit: bytes of a POST body
  int sessionvaluelimit = kDefaultSessionValueLimit;  // SessionValueLimit: text bytes of one kept variable
  int runmemorylimit = kDefaultRunMemoryLimit;        // RunMemoryLimit: megabytes a run may hold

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

// The lines of a text file's contents as a reader of text lines of at most `limit` characters
// sees them: CR LF counts as LF, a longer line comes in pieces; the line end is kept.
class TextLines {
 public:
  TextLines(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}
  bool Next(std::string& line);

 private:
  std::string_view text_;
  std::size_t limit_;
  std::size_t pos_ = 0;
};

// `line` without its line end (a line feed, a carriage return, or both).
std::string_view WithoutLineEnd(std::string_view line);
