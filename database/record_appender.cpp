/*
 * Gathers records in memory and writes them once a mebibyte has built up; the last ones reach the
 * file only through a final Flush.
 */
#include "database/record_appender.h"

namespace {

constexpr std::size_t kWriteSize = 1 << 20;

}  // namespace

bool RecordAppender::Append(const std::string& record) {
  pending_ += record;
  return pending_.size() < kWriteSize || Flush();
}

bool RecordAppender::Flush() {
  if (pending_.empty()) return true;
  if (!file_.WriteAt(offset_, pending_.data(), pending_.size())) return false;
  offset_ += static_cast<std::int64_t>(pending_.size());
  pending_.clear();
  return true;
}
