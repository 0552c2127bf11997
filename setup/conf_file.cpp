/*
 * Parses configuration text into entries kept in file order, which the lookups scan from the front
 * with case-sensitive key comparison. For rewriting a file, Mark and SaveUnmarked share each
 * entry's marked flag: keys the caller has written itself are marked first, then SaveUnmarked
 * carries over the rest. The password check runs over the same entries.
 */
#include "setup/conf_file.h"

#include "core/mystring.h"
#include "platform/files.h"
#include "platform/password_hash.h"

namespace norvane {

// The old entries go first, so a failed load leaves the object empty instead of holding an earlier
// file's values.
bool ConfFile::Load(const std::string& filename) {
  entries_.clear();
  loaded_ = false;
  std::string text;
  if (!IsRegularFile(filename) || !ReadWholeFile(filename, text)) return false;
  LoadText(text);
  return true;
}

void ConfFile::LoadText(std::string_view text) {
  entries_.clear();
  loaded_ = true;
  // Entries past kConfEntriesMax are dropped without an error; blank lines and comments do not
  // count towards it.
  while (!text.empty() && entries_.size() < kConfEntriesMax) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::size_t start = 0;
    while (start < line.size() && IsAsciiSpace(line[start])) ++start;
    line.remove_prefix(start);
    if (line.empty() || line[0] == '#') continue;
    std::size_t blank = 0;
    while (blank < line.size() && !IsAsciiSpace(line[blank])) ++blank;
    Entry entry;
    entry.key = std::string(line.substr(0, blank));
    // "BackLimit  20 pages" gives the key BackLimit and the value 20; a key alone on its line is
    // kept with an empty value.
    entry.value = FirstWord(line.substr(blank));
    entries_.push_back(std::move(entry));
  }
}

std::string ConfFile::Get(std::string_view key) const {
  for (const Entry& e : entries_)
    if (e.key == key) return e.value;
  return "";
}

bool ConfFile::Has(std::string_view key) const {
  for (const Entry& e : entries_)
    if (e.key == key) return true;
  return false;
}

std::vector<std::string> ConfFile::All(std::string_view key) const {
  std::vector<std::string> values;
  for (const Entry& e : entries_)
    if (e.key == key) values.push_back(e.value);
  return values;
}

void ConfFile::Mark(std::string_view key) {
  for (Entry& e : entries_)
    if (e.key == key) e.marked = true;
}

void ConfFile::SaveUnmarked(std::string& out) {
  for (Entry& e : entries_) {
    if (e.marked) continue;
    PutConfLine(out, e.key, e.value);
    // Marks later lines with the same key too, so only the first one's value, the one Get returns,
    // is written; a second call adds nothing.
    Mark(e.key);
  }
}

std::string FirstWord(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsAsciiSpace(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !IsAsciiSpace(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

void PutConfLine(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ' ';
  out += FirstWord(value);
  out += '\n';
}

bool PasswordMatches(std::string_view stored, std::string_view password) {
  // A leading '$' selects the hash check, so such a stored value is not compared as clear text.
  if (!stored.empty() && stored[0] == '$') return PasswordMatchesHash(password, stored);
  return stored == password;
}

bool PasswordCheck(const ConfFile& conf, std::string_view password) {
  std::vector<std::string> stored = conf.All("UserPassword");
  if (stored.empty()) return true;
  for (const std::string& s : stored)
    if (PasswordMatches(s, password)) return true;
  return false;
}

}  // namespace norvane
