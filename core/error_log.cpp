// The rolling logs: /system/error/<name> in the private tree holds the last 10 entries as a
// comma table of time and message. The logs always live in the private tree.
#include <ctime>
#include <filesystem>

#include "core/data.h"
#include "core/errors.h"
#include "library/delimited_files.h"
#include "library/delimited_writer.h"

std::string private_root;

namespace {

constexpr int kLogEntries = 10;

// The entry's time as NOW writes it.
std::string LogTime() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  char text[64] = "";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%m/%d/%Y %H:%M", &local);
  return text;
}

}  // namespace

void ErrorLog(std::string_view errortype, std::string_view errortext) {
  std::string saved = errmsg;
  std::string directory = private_root + "/system/error";
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  std::string path = directory + "/" + std::string(errortype);
  bool ok = false;
  Data* table = ReadDelimitedTable(path, ",", nullptr, "ErrorLog", &ok);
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
  DataPutIndex(table, 0, row, LogTime(), "ErrorLog");
  DataPutIndex(table, 1, row, errortext, "ErrorLog");
  WriteValueToFile(path, table, ",", false);
  DataFree(table, "ErrorLog");
  errmsg = saved;
}
