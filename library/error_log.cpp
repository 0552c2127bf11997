// The rolling logs: /system/error/<name> in the private tree holds the last 10 entries as a
// comma table of time and message. The logs always live in the private tree. The log file itself
// is locked across the read and the rewrite, so that two runs logging at once both keep their
// entry (the lock follows the file when the rewrite replaces it). A writer waits for the lock
// however long the holder takes: one that went on without it would rewrite the log from a read
// that misses the holder's entry. Every holder only reads and rewrites ten lines, and its lock
// ends with its process.
#include "library/error_log.h"

#include <filesystem>

#include "core/data.h"
#include "core/errors.h"
#include "library/date_formats.h"
#include "library/delimited_files.h"
#include "library/delimited_writer.h"
#include "platform/byte_lock.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {
constexpr int kLogEntries = 10;

// Marks the run as writing a log entry until the entry is done.
class WritingLog {
 public:
  explicit WritingLog(Errors& errors) : errors_(errors), outer_(errors.writing_log) { errors_.writing_log = true; }
  ~WritingLog() { errors_.writing_log = outer_; }
  WritingLog(const WritingLog&) = delete;
  WritingLog& operator=(const WritingLog&) = delete;
  // Whether an entry was being written already when this one began.
  bool nested() const { return outer_; }

 private:
  Errors& errors_;
  bool outer_;
};
}  // namespace

void WriteErrorLog(const ClockContext& cx, std::string_view errortype, std::string_view errortext) {
  Errors& errors = cx.errors;
  const std::string& root = cx.settings.config.pathhtml;
  if (root.empty()) return;  // before the configuration is read there is no private tree
  std::string saved = errors.errmsg;
  WritingLog writing(errors);
  std::string directory = root + "/system/error";
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  std::string path = directory + "/" + std::string(errortype);
  ByteRangeLock lock;
  if (lock.Open(path)) {
    // A failure while this run writes an entry can log before the run ends, and may find the lock
    // this run holds: it takes the lock only when it is free.
    if (writing.nested()) lock.TryLock();
    else lock.Lock();
  }
  bool ok = false;
  Data* table = ReadDelimitedTable(errors, path, ",", nullptr, &ok);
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
  Data* now = Now(cx, TagResults::kNone);
  DataPutIndex(table, 0, row, now->first());
  DataFree(now);
  DataPutIndex(table, 1, row, errortext);
  WriteValueToFile(path, table, ",", false);
  DataFree(table);
  errors.errmsg = saved;
}
