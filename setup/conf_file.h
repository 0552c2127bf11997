// Reading and writing karvis.conf: lines of a key, one blank and a value; '#' lines are comments;
// a value is the word after the key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane {

constexpr std::size_t kConfEntriesMax = 1000;

class ConfFile {
 public:
  // agetconf's reading: false (and no entries) when the file does not open.
  bool Load(const std::string& filename);
  void LoadText(std::string_view text);
  bool loaded() const { return loaded_; }

  // The value of the first line with that key; empty when there is none.
  std::string Get(std::string_view key) const;
  bool Has(std::string_view key) const;
  // Every value of the lines with that key.
  std::vector<std::string> All(std::string_view key) const;
  // markvbl: the key counts as written.
  void Mark(std::string_view key);
  // SaveUnmarked: the entries not marked, in the file's order (each key once).
  void SaveUnmarked(std::string& out);

 private:
  struct Entry {
    std::string key;
    std::string value;
    bool marked = false;
  };
  std::vector<Entry> entries_;
  bool loaded_ = false;
};

// One line "key value\n"; the value written is its first word only (what a reader takes), so no
// value can add a line of its own.
void PutConfLine(std::string& out, std::string_view key, std::string_view value);
std::string FirstWord(std::string_view text);

// UserPassword holds the install password's PasswordHash (platform/password_hash.h).
// The entered password against a stored value: a digest, or an earlier clear text as it stands.
bool PasswordMatches(std::string_view stored, std::string_view password);
// PasswordCheck over one configuration: true when it holds no UserPassword line or one matches.
bool PasswordCheck(const ConfFile& conf, std::string_view password);

}  // namespace norvane
