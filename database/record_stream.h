// Streaming a database's records and appending to its files through a buffer, for the
// operations that rewrite whole files (index builds, purges, sorted copies).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "database/database.h"
#include "database/index_entries.h"
#include "platform/random_access_file.h"

struct Files;

constexpr std::int64_t kStreamChunkBytes = 1 << 20;

// Appends to a file from an offset on through a buffer; remembers the first failure.
class FileAppender {
 public:
  explicit FileAppender(RandomAccessFile& file, std::int64_t start = 0) : file_(file), start_(start) {}
  void Append(const char* bytes, std::size_t n) {
    buffer_.append(bytes, n);
    if (buffer_.size() >= static_cast<std::size_t>(kStreamChunkBytes)) Flush();
  }
  void Append(const std::string& bytes) { Append(bytes.data(), bytes.size()); }
  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = file_.WriteAt(start_ + written_, buffer_.data(), buffer_.size());
    written_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
    return ok_;
  }
  // Bytes appended so far, from the start offset.
  std::int64_t length() const { return written_ + static_cast<std::int64_t>(buffer_.size()); }
  bool ok() const { return ok_; }

 private:
  RandomAccessFile& file_;
  std::int64_t start_;
  std::string buffer_;
  std::int64_t written_ = 0;
  bool ok_ = true;
};

// The open database's records from `first`, `count` of them, whole, in chunks: visit(j, record)
// for the j-th. False with "Cant read db file, record %ld" in errors on a read failure.
template <typename Visit>
bool ForEachRecord(Database& db, Errors& errors, std::int64_t first, std::int64_t count, Visit visit) {
  const std::int64_t per_chunk = std::max<std::int64_t>(1, kStreamChunkBytes / db.dbstate.recordlength);
  std::string chunk;
  for (std::int64_t j = 0; j < count; j += per_chunk) {
    const std::int64_t n = std::min(per_chunk, count - j);
    chunk.resize(static_cast<std::size_t>(n * db.dbstate.recordlength));
    if (!db.dbfiles.IFDB.ReadAt(db.dbstate.RecordOffset(first + j), chunk.data(), chunk.size())) {
      ErrmsgPrintf(errors, "Cant read db file, record %ld", static_cast<long>(first + j));
      return false;
    }
    for (std::int64_t k = 0; k < n; ++k)
      visit(j + k, std::string_view(chunk).substr(static_cast<std::size_t>(k * db.dbstate.recordlength),
                                                  static_cast<std::size_t>(db.dbstate.recordlength)));
  }
  return true;
}

// The first `count` entries of a field's section in the open index, in chunks: visit(k, entry)
// for the k-th, which may change the entry in the chunk and answers false to stop. False on a
// read failure or a stop.
template <typename Visit>
bool ForEachIndexEntry(Database& db, const DbField& f, std::int64_t count, Visit visit) {
  const int size = EntrySize(f);
  const std::int64_t per_chunk = std::max<std::int64_t>(1, kStreamChunkBytes / size);
  std::string chunk;
  for (std::int64_t k = 0; k < count; k += per_chunk) {
    const std::int64_t n = std::min<std::int64_t>(per_chunk, count - k);
    chunk.resize(static_cast<std::size_t>(n * size));
    if (!db.dbfiles.IFIDX.ReadAt(f.soffset + k * size, chunk.data(), chunk.size())) return false;
    for (std::int64_t j = 0; j < n; ++j)
      if (!visit(k + j, chunk.data() + j * size)) return false;
  }
  return true;
}
