// A record bit set: one bit per record of the open database (bit n mod 8 of byte n / 8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Words of a set for n records: ((n / 8) + 1) / 4 + 1.
inline std::int64_t BitBuffLongs(std::int64_t n) { return ((n / 8) + 1) / 4 + 1; }

// A set of a few records holds their numbers rather than the bits: a look-up in a large
// database neither clears nor walks a byte per eight records. It takes the bits once it grows,
// once it is inverted, or once its bytes are asked for.
class RecordBitSet {
 public:
  RecordBitSet() = default;
  explicit RecordBitSet(std::int64_t records) { Resize(records); }
  // Any number of records, none selected.
  void Resize(std::int64_t records);
  std::int64_t records() const { return records_; }
  std::int64_t bitbufflongs() const { return BitBuffLongs(records_); }
  // The set's bytes as the index file stores the delete bitmap. Bytes changed from outside may
  // select any record, so the span of the selection widens to the whole set.
  const std::string& bytes() const;
  std::string& bytes();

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
  std::int64_t SelectedEnd() const;

 private:
  // The most numbers held before the set takes the bits: few enough that sorting them costs
  // less than clearing and walking the bits would.
  std::int64_t MaxListed() const { return records_ / 4096 > 64 ? records_ / 4096 : 64; }
  // The representations change inside const calls too; what the set holds stays the same.
  void TakeBits() const;
  void SortList() const;
  void WidenToAll();
  void ListOnly(std::vector<std::int64_t> list);

  std::int64_t records_ = 0;
  mutable bool has_bits_ = false;
  // Without the bits: the selected records, sorted and each once when `sorted_`.
  mutable std::vector<std::int64_t> list_;
  mutable bool sorted_ = true;
  mutable std::string bytes_;
  // With the bits, every selected record lies in [low_, high_): a walk over a few hits of a
  // large set skips the clear bytes around them.
  mutable std::int64_t low_ = 0;
  mutable std::int64_t high_ = 0;
};
