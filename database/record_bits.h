// A record bit set: one bit per record of the open database (bit n mod 8 of byte n / 8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Words of a set for n records: ((n / 8) + 1) / 4 + 1.
inline std::int64_t BitBuffLongs(std::int64_t n) { return ((n / 8) + 1) / 4 + 1; }

class RecordBitSet {
 public:
  RecordBitSet() = default;
  explicit RecordBitSet(std::int64_t records) { Resize(records); }
  void Resize(std::int64_t records);
  std::int64_t records() const { return records_; }
  std::int64_t bitbufflongs() const { return static_cast<std::int64_t>(bytes_.size() / 4); }
  // The set's bytes as the index file stores the delete bitmap. Bytes changed from outside may
  // select any record, so the span of the selection widens to the whole set.
  const std::string& bytes() const { return bytes_; }
  std::string& bytes() {
    WidenToAll();
    return bytes_;
  }

  bool RecordSelected(std::int64_t num) const;
  // 0, or -1 for a number outside 0..N-1 (the set unchanged); the caller words the failure.
  int SelectRecord(std::int64_t num);
  int UnSelectRecord(std::int64_t num);
  void UnSelectAllRecords();
  void BitFieldAnd(const RecordBitSet& other);
  void BitFieldOr(const RecordBitSet& other);
  void BitFieldNot();
  std::int64_t Count() const;
  // The first selected record from `from` on, or records() when there is none: a search walks
  // its hits without testing every bit of a large database.
  std::int64_t NextSelected(std::int64_t from) const;
  // One past the last record that may be selected: no selected record lies at or after it.
  std::int64_t SelectedEnd() const { return high_ < records_ ? high_ : records_; }

 private:
  void WidenToAll();

  std::int64_t records_ = 0;
  std::string bytes_;
  // Every selected record lies in [low_, high_): a walk over a few hits of a large set skips
  // the clear bytes around them.
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
};
