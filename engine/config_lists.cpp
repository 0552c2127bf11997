/*
 * Loads small configuration files into settings.config and answers access questions from a
 * member-host table. Each file's name is resolved by OwnFile; the two word lists then go through
 * ReadListFile and ListWords, the single-line settings through ReadFirstLine. A missing file is no
 * error: each reader falls back to a default of its own, while a list file that opens but cannot
 * be read whole goes to exit_message.
 */
#include "engine/config_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/data.h"
#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "engine/link_tag.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "settings/config.h"

namespace {

// The physical name of one of the engine's own files.
std::string OwnFile(const Settings& settings, Files& files, const char* scriptpath) {
  // The name is resolved while this object lives, so it must stand before the call.
  SkipSandbox skip(files);
  return constructfilename(settings, files, scriptpath, kKudRead);
}

enum class ListRead { kRead, kMissing, kNoSize, kShort };

// A list file read whole. A name that cannot be opened, or is no regular file, is missing.
ListRead ReadListFile(const std::string& path, std::string& text) {
  text.clear();
  if (path.empty()) return ListRead::kMissing;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the S_ISREG
  // test then treats as missing.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ListRead::kMissing;
  struct stat st {};
  ListRead result = ListRead::kRead;
  if (fstat(fd, &st) != 0) {
    result = ListRead::kNoSize;
  } else if (!S_ISREG(st.st_mode)) {
    result = ListRead::kMissing;
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      ssize_t n = read(fd, text.data() + got, text.size() - got);
      // An error or an early end, as when the file shrank after fstat, leaves got below the size
      // and is reported as kShort.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < text.size()) result = ListRead::kShort;
  }
  close(fd);
  std::size_t nul = text.find('\0');  // the text ends at a zero byte
  if (nul != std::string::npos) text.resize(nul);
  return result;
}

// Quotes separate words just as spaces do, so a quoted name containing a space becomes two words.
bool IsListSeparator(char c) { return c == '"' || IsAsciiSpace(static_cast<unsigned char>(c)); }

// The words of a list file; `drop_slash` drops one leading '/' or '\' of each word.
std::vector<std::string> ListWords(std::string_view text, bool drop_slash) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto skip_separators = [&] {
    while (i < text.size() && IsListSeparator(text[i])) ++i;
  };
  for (;;) {
    skip_separators();
    // Only one slash goes: "/a.html" gives "a.html", but "//a.html" gives "/a.html". Separators
    // after the slash are skipped too, so a slash standing alone makes no empty word.
    if (drop_slash && i < text.size() && (text[i] == '/' || text[i] == '\\')) {
      ++i;
      skip_separators();
    }
    if (i >= text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !IsListSeparator(text[i])) ++i;
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The first line of a file, at most `limit` characters, without its line end; false when the
// file cannot be read or is empty.
bool ReadFirstLine(const std::string& path, std::size_t limit, std::string& line) {
  std::string text;
  if (path.empty() || !ReadWholeFile(path, text)) return false;
  TextLines lines(text, limit);
  if (!lines.Next(line)) return false;
  line = std::string(WithoutLineEnd(line));
  return true;
}

}  // namespace

// A name the filter refuses and a missing file both leave the list empty.
void read_extslist(Settings& settings, Files& files) {
  auto& list = settings.config.extensionslist;
  list.clear();
  std::string path = OwnFile(settings, files, "/system/conf/exts.conf");
  std::string text;
  if (PassesFileNameFilter(path)) {
    switch (ReadListFile(path, text)) {
      case ListRead::kNoSize: exit_message("Error getting extensions file size");
      case ListRead::kShort: exit_message("Error reading extensions file");
      default: break;
    }
  }
  list = ListWords(text, false);
}

void read_startlist(Settings& settings, Files& files) {
  auto& list = settings.config.accesshtmllist;
  list.clear();
  std::string path = OwnFile(settings, files, "/system/conf/access.conf");
  std::string text;
  switch (ReadListFile(path, text)) {
    case ListRead::kNoSize: exit_message("Error getting access file size");
    case ListRead::kShort: exit_message("Error reading access file");
    default: break;
  }
  // The leading space keeps the added name apart from the file's last word. With no file, it is
  // the whole list.
  text += " login.html";
  list = ListWords(text, true);
}

std::vector<std::string> JumpStartList(const Data* mbrfile) {
  std::vector<std::string> list;
  if (!mbrfile) return list;
  // Row 0 is no access row: check_dreq takes its fallback from there.
  for (int row = 1; row < mbrfile->rows; ++row) {
    if (!EqualsIgnoreCase(mbrfile->cell(0, row), "JUMP")) continue;
    std::string_view page = mbrfile->cell(1, row);
    if (page.empty() || EqualsIgnoreCase(page, "ERROR")) continue;
    while (!page.empty() && page[0] == '/') page.remove_prefix(1);
    if (!page.empty()) list.emplace_back(page);
  }
  return list;
}

// The first DB row that names the database decides, and later ones are not looked at. A row with
// "w" admits both kinds, one with "r" refuses atype "w", and other text refuses both. Without such
// a row, the fallback in column 3 of row 0 is judged the same way. A fallback of "d" refuses
// everything, even where a row would admit it.
int check_dreq(const Data* mbrfile, const std::function<bool(std::string_view row_name)>& names_it,
               std::string_view atype) {
  if (!mbrfile) return 0;
  const std::string& fallback = mbrfile->cell(3, 0);
  bool none = EqualsIgnoreCase(fallback, "d");
  for (int row = 1; row < mbrfile->rows; ++row) {
    if (!EqualsIgnoreCase(mbrfile->cell(0, row), "DB") || !names_it(mbrfile->cell(1, row))) continue;
    const std::string& access = mbrfile->cell(2, row);
    if (EqualsIgnoreCase(access, "w")) return none ? 0 : 1;
    if (EqualsIgnoreCase(access, "r")) return (atype == "w" || none) ? 0 : 1;
    return 0;
  }
  if (EqualsIgnoreCase(fallback, "w")) return 1;
  if (EqualsIgnoreCase(fallback, "r")) return atype == "w" ? 0 : 1;
  return 0;
}

// doautoexpire ends as 0 for no expiry, 1 for "auto", or 2 when the line is a tag that badtag
// accepts. autoexpiretag is set only with 2 and otherwise keeps its earlier value, so check
// doautoexpire first.
void read_expire(Settings& settings, Files& files) {
  EngineConfig& c = settings.config;
  c.doautoexpire = 0;
  std::string path = OwnFile(settings, files, "/system/conf/restart.conf");
  std::string line;
  if (!PassesFileNameFilter(path) || !ReadFirstLine(path, 99, line) || line.empty()) return;
  if (EqualsIgnoreCase(line, "none")) return;
  if (EqualsIgnoreCase(line, "auto")) {
    c.doautoexpire = 1;
  } else if (!badtag(line)) {
    c.doautoexpire = 2;
    c.autoexpiretag = line;
  }
}

std::string gethomepage(Settings& settings, Files& files) {
  // A reference into the settings: the name found, or the default, is kept there, and later calls
  // do not read the file again.
  std::string& home = settings.config.homefilecontents;
  if (home.empty()) {
    // A missing file, or an empty first line, starts on index.html.
    std::string path = OwnFile(settings, files, "/system/conf/home.conf");
    if (!ReadFirstLine(path, 79, home) || home.empty()) home = "index.html";
  }
  return home;
}
