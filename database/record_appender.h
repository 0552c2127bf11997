// Whole records appended at consecutive positions of a data file, gathered into large writes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/random_access_file.h"

class RecordAppender {
 public:
  RecordAppender(RandomAccessFile& file, std::int64_t offset) : file_(file), offset_(offset) {}
  // False when a write failed; records gathered before it may be in the file.
  bool Append(const std::string& record);
  bool Flush();

 private:
  RandomAccessFile& file_;
  std::int64_t offset_;
  std::string pending_;
};
