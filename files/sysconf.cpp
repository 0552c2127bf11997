/*
 * Turns the configuration file into a table of entries and builds a new file from such a table.
 * Both directions leave the password entries out of the table; PutSysConf copies them from the old
 * file instead, so a table read, edited and written back does not lose them. Lines that are no
 * entries, such as comments, are not in the table and so do not survive a rewrite, except in the
 * backup. The new file is written only after the rows have passed TableRefusal and the backup has
 * succeeded.
 */
#include "files/sysconf.h"

#include <optional>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "platform/files.h"
#include "platform/owner_only.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

constexpr std::string_view kPasswordKey = "UserPassword";

// Why the table cannot be written as the configuration's rows; empty when it can.
std::string TableRefusal(const Data& table) {
  if (table.type != DATA_TEXT || table.rows < 10 || table.cols != 2)
    return "the configuration is a table of two columns and at least 10 rows";
  for (int row = 0; row < table.rows; ++row) {
    const std::string& key = table.cell(0, row);
    // PutSysConf skips these same rows, so their values need no check. They still count towards
    // the 10 rows.
    if (key.empty() || key == kPasswordKey) continue;
    std::string why = ConfigEntryRefusal(key, table.cell(1, row));
    if (!why.empty()) return Fmt("row %d: %s", row + 1, why.c_str());
  }
  return {};
}

// The UserPassword lines of the current file, each with a line feed.
std::string PasswordLines(const std::string& old_text) {
  std::string kept;
  TextLines lines(old_text, kConfigLineLimit);
  for (std::string line; lines.NextWhole(line);) {
    ConfigLine entry = SplitConfigLine(line);
    if (entry.is_entry && entry.key == kPasswordKey) {
      // The raw line is kept instead of the split entry, and a single line feed is put back even
      // if the last line had none.
      kept += WithoutLineEnd(line);
      kept += '\n';
    }
  }
  return kept;
}

}  // namespace

Data* GetSysConf(const FileContext& cx) {
  std::optional<std::string> path = ConfigFilePath(cx.settings.config, cx.errors);
  std::string text;
  if (InSandbox(cx.files) || !path || !ReadWholeFile(*path, text)) return DataCreateError();
  Data* table = DataCreateText();
  // Counted apart from the lines, so skipped ones leave no gaps; a repeated key gets a row each
  // time.
  int row = 0;
  TextLines lines(text, kConfigLineLimit);
  for (std::string line; lines.NextWhole(line);) {
    ConfigLine entry = SplitConfigLine(line);
    if (!entry.is_entry || entry.key == kPasswordKey) continue;
    DataPutIndex(table, 0, row, entry.key);
    DataPutIndex(table, 1, row, entry.value);
    ++row;
  }
  return table;
}

Data* PutSysConf(const FileContext& cx, const Data* newconf) {
  if (!newconf || cx.errors.doing_command_line || InSandbox(cx.files)) return DataCreateError();
  // A row the reader would give back otherwise (cut, as a comment, as a setting of its own) is
  // never written.
  std::string refusal = TableRefusal(*newconf);
  if (!refusal.empty()) {
    SetTagResults(cx.vars, "FALSE", refusal);
    return DataCreateError();
  }
  const std::string dir = cx.settings.config.pathcgi;
  const std::string conf = dir + "/karvis.conf";
  std::string old_text;
  // A missing file is no error: the new one is then written without backup or password lines. One
  // that exists but cannot be read stops the call, since its password lines would be lost.
  bool had_old = ReadWholeFile(conf, old_text);
  if (!had_old && IsRegularFile(conf)) return DataCreateError();  // unreadable: keep it

  std::string text;
  for (int row = 0; row < newconf->rows; ++row) {
    const std::string& key = newconf->cell(0, row);
    const std::string& value = newconf->cell(1, row);
    if (key.empty() || key == kPasswordKey) continue;
    text += key;
    text += ' ';
    text += value;
    text += '\n';
  }
  if (had_old) text += PasswordLines(old_text);

  // The backup comes first: if it fails, karvis.conf has not been touched yet.
  if (had_old && !WriteFileReplacing(dir + "/karvis.bak", old_text, kOwnerOnlyFile)) return DataCreateError();
  if (!WriteFileReplacing(conf, text, kOwnerOnlyFile)) return DataCreateError();
  SetTagResults(cx.vars, "TRUE", "OK");
  return DataCreateTrue();
}
