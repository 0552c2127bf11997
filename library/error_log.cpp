// The rolling logs: /system/error/<name> in the private tree holds the last 10 entries as a
// comma table of time and message. The logs always live in the private tree. The log file itself
// is locked across the read and the rewrite, so that two runs logging at once both keep their
// entry (the lock follows the file when the rewrite replaces it).
#include "library/error_log.h"

#include <filesystem>

#include "core/data.h"
#include "core/errors.h"
#include "settings/config.h"
#include "library/date_formats.h"
#include "library/delimited_files.h"
#include "library/delimited_writer.h"
#include "platform/byte_lock.h"
#include "settings/settings.h"

namespace {
constexpr int kLogEntries = 10;
// A writer holds the lock for one read and rewrite; past this the entry is written anyway.
constexpr std::chrono::milliseconds kLockWait{2000};
}  // namespace

void WriteErrorLog(Variables& vars, const Settings& settings, ClockState& clock, std::string_view errortype, std::string_view errortext) {
  const std::string& root = settings.config.pathhtml;
  if (root.empty()) return;  // before the configuration is read there is no private tree
  std::string saved = RunErrors().errmsg;
  std::string directory = root + "/system/error";
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  std::string path = directory + "/" + std::string(errortype);
  ByteRangeLock lock;
  if (lock.Open(path)) lock.LockWithin(kLockWait);
  bool ok = false;
  Data* table = ReadDelimitedTable(path, ",", nullptr, &ok);
  int row;
  if (table->rows >= kLogEntries) {
    DataDeleteRows(table, 1, table->rows - (kLogEntries - 1));
    row = table->rows;
  } else if (table->cols < 2) {
    DataSetRowsAndColsText(table, 2, 1);  // missing or unusable: a new log
    row = 0;
  } else {
    row = table->rows;
  }
  Data* now = Now(vars, clock, TagResults::kNone);
  DataPutIndex(table, 0, row, now->first());
  DataFree(now);
  DataPutIndex(table, 1, row, errortext);
  WriteValueToFile(path, table, ",", false);
  DataFree(table);
  RunErrors().errmsg = saved;
}
