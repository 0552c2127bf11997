/*
 * Fills an EngineConfig from a configuration file, or from built-in values when a command-line run
 * names none. The table config_keys.def is included several times, each time under other KARVIS_
 * macros, so that one row supplies a key's default, reader, command-line value and required check.
 * read_perm_file sets the defaults, passes each line through TextLines, SplitConfigLine and
 * ApplyKey, then checks the required keys and resolves the cache path. ConfigEntryRefusal tells
 * beforehand whether a key and value would come through that reading unchanged.
 */
#include "settings/config.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "core/errors.h"
#include "core/mystring.h"
#include "platform/files.h"
#include "platform/link_resolve.h"

namespace {

std::string CurrentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  // The buffer was made at full size, so it is cut back to the text before the terminating NUL.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// The leading decimal number of a value: an optional sign and digits, 0 when there is none.
// Kept within int range.
int LeadingNumber(std::string_view value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long number = 0;
  for (; i < value.size() && IsAsciiDigit(static_cast<unsigned char>(value[i])); ++i) {
    number = number * 10 + (value[i] - '0');
    // Pinned just past INT_MAX, so more digits cannot overflow the long long. The one extra lets
    // "-2147483648" come out exact; "99999999999" ends as INT_MAX and "12ab" as 12.
    if (number > INT_MAX) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool BeginsWithN(std::string_view value) { return !value.empty() && (value[0] == 'N' || value[0] == 'n'); }

// The engine puts these into the page's variables once the file is read.
void KeepSystemVariable(EngineConfig& c, std::string_view name, std::string_view value) {
  // A key given twice is kept twice, in file order.
  c.system_variables.emplace_back(name, value);
}

// A text member set to a value, or to its default.
void SetText(std::string& text, std::string_view value) {
  if (value.empty()) {
    text.clear();
  } else {
    text.assign(value);
  }
}

void ReadText(std::string& text, std::string_view value) { SetText(text, value); }

// A path: a backslash is a slash.
void ReadPath(std::string& path, std::string_view value) {
  SetText(path, value);
  fix_slashes(path);
}

// "/" is the tree's root: no prefix.
void ReadUrlPrefix(std::string& prefix, std::string_view value) { ReadPath(prefix, value == "/" ? "" : value); }

// An empty value leaves the member as it is.
void ReadGiven(std::string& text, std::string_view value) {
  if (!value.empty()) SetText(text, value);
}

void ReadWww(std::string& www, std::string_view value) { www = BeginsWithN(value) ? "" : "www."; }

void ReadPort(std::string& port, std::string_view value) {
  // "8080" is stored as ":8080"; an empty value keeps the default set earlier.
  if (!value.empty()) port = ":" + std::string(value);
}

// The number members; each read takes the row's default and bound, whether it needs them or not.
void ReadNumber(int& number, std::string_view value, int, int, int) { number = LeadingNumber(value); }

// A CgiWrap limit: an empty value or a number of 0 keeps what it was.
void ReadLimit(int& limit, std::string_view value, int, int, int) {
  int number = LeadingNumber(value);
  if (number != 0) limit = number;
}

// A bound (seconds, bytes, pixels, a ratio): a value that is no positive number keeps the
// default; it is never switched off.
void ReadBound(int& limit, std::string_view value, int default_limit, int, int high) {
  int number = LeadingNumber(value);
  // With a default of 30 and a high of 100, "60" gives 60, "500" gives 100, and "-5" or "abc"
  // gives 30.
  limit = number > 0 ? std::min(number, high) : default_limit;
}

void ReadClamp(int& number, std::string_view value, int, int low, int high) {
  // An empty value counts as 0 and is clamped like any number: with low 1 and high 50 it gives 1.
  number = std::min(std::max(LeadingNumber(value), low), high);
}

// Nothing, or a word beginning with U ("unlimited"), is the upper bound.
void ReadUnlimited(int& number, std::string_view value, int, int low, int high) {
  if (value.empty() || value[0] == 'U' || value[0] == 'u') {
    number = high;
  } else {
    ReadClamp(number, value, 0, low, high);
  }
}

// Each row becomes one `if` that compares the key, case included, and returns after its reader. A
// key without a row falls through and is ignored without a message.
void ApplyKey(EngineConfig& c, std::string& pathsys, std::string_view key, std::string_view value) {
// The macro parameter is `key_` because one named `key` would also replace the function's own
// `key` in the comparison. The row's read column is pasted onto `Read`, so `Bound` calls
// ReadBound.
#define KARVIS_TEXT(key_, member, read, ...) \
  if (key == #key_) return Read##read(c.member, value);
#define KARVIS_NUMBER(key_, member, read, default_value, command_line, low, high, required) \
  if (key == #key_) return Read##read(c.member, value, kDefault##key_, low, high);
#define KARVIS_CACHE(key_, read, ...) \
  if (key == #key_) return Read##read(pathsys, value);
#define KARVIS_SYSTEM(key_, variable) \
  if (key == #key_) return KeepSystemVariable(c, variable, value);
#include "settings/config_keys.def"
}

// Has to run before any line is applied: ReadGiven, ReadPort and ReadLimit leave the member alone
// on an empty value, so it must already hold its default. Defaults are stored as the table gives
// them, without passing through the readers.
void SetFileDefaults(EngineConfig& c, std::string& pathsys) {
#define KARVIS_TEXT(key, member, read, default_value, ...) SetText(c.member, default_value);
#define KARVIS_NUMBER(key, member, ...) c.member = kDefault##key;
#define KARVIS_CACHE(key, read, default_value, ...) SetText(pathsys, default_value);
#define KARVIS_SYSTEM(...)
#include "settings/config_keys.def"
  c.sessioncache.clear();
}

// The command-line column of a row: a value, the row's default, or the member left as it is.
struct Same {};
// Same and Kept are empty tag types: the type of a row's command-line column picks the
// SetCommandLine overload at compile time.
struct Kept {};
constexpr Same kSame;
constexpr Kept kKept;
template <std::size_t N>
void SetCommandLine(std::string& text, const char (&value)[N], std::string_view) {
  // N counts the literal's terminating NUL, which must not get into the text; "" has N = 1 and
  // clears the member.
  SetText(text, std::string_view(value, N - 1));
}
void SetCommandLine(std::string& text, const std::string& value, std::string_view) { text = value; }
void SetCommandLine(std::string& text, Same, std::string_view default_value) { SetText(text, default_value); }
void SetCommandLine(std::string&, Kept, std::string_view) {}
void SetCommandLine(int& number, int value, int) { number = value; }
void SetCommandLine(int& number, Same, int default_value) { number = default_value; }

void SetCommandLineDefaults(EngineConfig& c, std::string& pathsys) {
  // The rows' command-line expressions are pasted into this function, so they can name `here`.
  std::string here = CurrentDirectory();
#define KARVIS_TEXT(key, member, read, default_value, command_line, required) \
  SetCommandLine(c.member, command_line, default_value);
#define KARVIS_NUMBER(key, member, read, default_value, command_line, ...) \
  SetCommandLine(c.member, command_line, kDefault##key);
#define KARVIS_CACHE(key, read, default_value, command_line, required) \
  SetCommandLine(pathsys, command_line, default_value);
#define KARVIS_SYSTEM(...)
#include "settings/config_keys.def"
}

// The first required key whose member still holds its default.
const char* MissingRequiredKey(const EngineConfig& c, const std::string& pathsys) {
// `required` is a string literal: "" has size 1 and marks an optional row, a longer one is the
// name returned for the message. Members are compared by value, so a required key that the file
// sets to exactly its default counts as missing too.
#define KARVIS_TEXT(key, member, read, default_value, command_line, required) \
  if constexpr (sizeof(required) > 1) {                                       \
    if (c.member == std::string_view(default_value)) return required;         \
  }
#define KARVIS_NUMBER(key, member, read, default_value, command_line, low, high, required) \
  if constexpr (sizeof(required) > 1) {                                                    \
    if (c.member == kDefault##key) return required;                                        \
  }
#define KARVIS_CACHE(key, read, default_value, command_line, required) \
  if constexpr (sizeof(required) > 1) {                                \
    if (pathsys == std::string_view(default_value)) return required;   \
  }
#define KARVIS_SYSTEM(...)
#include "settings/config_keys.def"
  return nullptr;
}

}  // namespace

bool UseRootRelativePaths(const EngineConfig& config) { return BeginsWithN(config.UseRelativePath); }

void fix_slashes(std::string& str) {
  for (std::size_t at = str.find('\\'); at != std::string::npos; at = str.find('\\', at + 1)) str[at] = '/';
}

std::optional<std::string> ConfigFilePath(const EngineConfig& config, const Errors& errors) {
  if (!errors.doing_command_line) return config.pathcgi + "/karvis.conf";
  if (config.comconffile.empty()) return std::nullopt;
  return config.comconffile;
}

// With a limit of 5, "abcdefg\n" comes as "abcde" and then "fg\n". An empty line comes as "\n", so
// a true result brings at least one character. The limit must be at least 1, or the position would
// never move on.
bool TextLines::Next(std::string& line) {
  line.clear();
  if (pos_ >= text_.size()) return false;
  // Taken a run at a time up to the next line end or carriage return; a CR before LF is dropped.
  while (pos_ < text_.size() && line.size() < limit_) {
    // The window is only as wide as the room left in `line`, which keeps a piece within the limit.
    std::string_view rest = text_.substr(pos_, limit_ - line.size());
    std::size_t lf = rest.find('\n');
    // Only a CR ahead of the first LF matters here; one further on belongs to a later line.
    std::size_t cr = rest.substr(0, lf).find('\r');
    if (cr != std::string_view::npos) {
      line.append(rest.substr(0, cr));
      pos_ += cr + 1;
      // The CR is dropped and the LF left for the next pass, which appends it and ends the line.
      // The dropped CR leaves room for it.
      if (pos_ < text_.size() && text_[pos_] == '\n') continue;
      // A CR without an LF after it is an ordinary character and does not end the line.
      line += '\r';
      continue;
    }
    std::size_t taken = lf == std::string_view::npos ? rest.size() : lf + 1;
    line.append(rest.substr(0, taken));
    pos_ += taken;
    if (lf != std::string_view::npos) break;
  }
  return true;
}

bool TextLines::NextWhole(std::string& line) {
  while (Next(line)) {
    // A piece that is shorter than the limit, ends in a line feed or reaches the end of the text
    // is a complete line.
    if (line.size() < limit_ || line.back() == '\n' || pos_ >= text_.size()) return true;
    // A full piece: the line fits when its line end alone follows.
    std::string rest;
    // Text is left at this point, so `rest` gets at least one character. With a limit of 5,
    // "abcde\n" leaves "\n" and is returned whole; "abcdefg\n" leaves "fg\n" and is passed over.
    Next(rest);
    if (rest == "\n") {
      line += rest;
      return true;
    }
    // Drops the remaining pieces up to the line feed. Next empties `rest` when the text runs out,
    // but the loop then stops before back() is called on it.
    while (rest.back() != '\n' && Next(rest)) {}
  }
  return false;
}

std::string ConfigEntryRefusal(std::string_view key, std::string_view value) {
  auto holds_space = [](std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) { return IsAsciiSpace(static_cast<unsigned char>(ch)); });
  };
  if (holds_space(key)) return "a key cannot hold a blank, a tab or a line end";
  if (!key.empty() && key[0] == '#') return "a key cannot begin with '#': its line would be a comment";
  if (holds_space(value))
    return "a value cannot hold a blank, a tab or a line end: the configuration keeps only its first word";
  // The 1 is the blank between key and value. The line end is not counted, because NextWhole
  // allows it on top of the limit.
  if (key.size() + 1 + value.size() > kConfigLineLimit)
    return Fmt("key and value take more than the %zu characters of a configuration line", kConfigLineLimit);
  return {};
}

std::string_view WithoutLineEnd(std::string_view line) {
  // The line feed goes first, since the CR of a CR LF pair is last only after that. One of each is
  // removed at most.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The key and value are views into `line` and hold only as long as its characters do. "  Port 8080
// spare" gives "Port" and "8080"; a key alone gives an empty value. A '#' starts a comment only as
// the first character that is not a space, so "Port #80" has the value "#80".
ConfigLine SplitConfigLine(std::string_view line) {
  ConfigLine result;
  std::size_t i = 0;
  auto space = [&](std::size_t at) { return IsAsciiSpace(static_cast<unsigned char>(line[at])); };
  while (i < line.size() && space(i)) ++i;
  if (i == line.size() || line[i] == '#') return result;
  std::size_t key_start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n' && line[i] != '\r') ++i;
  result.key = line.substr(key_start, i - key_start);
  while (i < line.size() && space(i)) ++i;
  std::size_t value_start = i;
  while (i < line.size() && !space(i)) ++i;
  result.value = line.substr(value_start, i - value_start);
  result.is_entry = true;
  return result;
}

void read_perm_file(EngineConfig& c, std::string& pathsys, const Errors& errors) {
  // ApplyKey appends to this list, so a second read would otherwise repeat the entries of the
  // first.
  c.system_variables.clear();
  std::optional<std::string> path = ConfigFilePath(c, errors);
  if (!path) {
    // Without a file no key is read and none is required.
    SetCommandLineDefaults(c, pathsys);
    return;
  }
  std::string text;
  if (!ReadWholeFile(*path, text)) {
    exit_message(Fmt("No configuration file %s\n", FileNameInMessage(*path).c_str()));
  }
  SetFileDefaults(c, pathsys);
  TextLines lines(text, kConfigLineLimit);
  // A line over the limit is skipped without a message. `entry` points into `line`, so it is used
  // up before the next round overwrites it.
  for (std::string line; lines.NextWhole(line);) {
    ConfigLine entry = SplitConfigLine(line);
    if (entry.is_entry) ApplyKey(c, pathsys, entry.key, entry.value);
  }
  if (const char* missing = MissingRequiredKey(c, pathsys)) {
    exit_message(Fmt("Missing variable in perm file (%s)", missing));
  }
  // When the links cannot be resolved the path is taken as configured; `pathsys` itself stays
  // unresolved either way.
  if (!errors.doing_command_line) c.sessioncache = ResolveLinks(pathsys).value_or(pathsys);
}
