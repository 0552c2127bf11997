#include "database/record_bits.h"

#include <algorithm>
#include <bit>

#include "core/errors.h"

void RecordBitSet::Resize(std::int64_t records) {
  records_ = records;
  bytes_.assign(static_cast<std::size_t>(BitBuffLongs(records) * 4), '\0');
}

bool RecordBitSet::RecordSelected(std::int64_t num) const {
  if (num < 0 || num >= records_) return false;
  return (static_cast<unsigned char>(bytes_[static_cast<std::size_t>(num / 8)]) >> (num % 8)) & 1;
}

int RecordBitSet::SelectRecord(std::int64_t num) {
  if (num < 0 || num >= records_) {
    ErrmsgPrintf("Error- selecting out-of-bounds record %ld", static_cast<long>(num));
    return -1;
  }
  bytes_[static_cast<std::size_t>(num / 8)] |= static_cast<char>(1 << (num % 8));
  return 0;
}

int RecordBitSet::UnSelectRecord(std::int64_t num) {
  if (num < 0 || num >= records_) {
    ErrmsgPrintf("Error- unselecting out-of-bounds record %ld", static_cast<long>(num));
    return -1;
  }
  bytes_[static_cast<std::size_t>(num / 8)] &= static_cast<char>(~(1 << (num % 8)));
  return 0;
}

void RecordBitSet::UnSelectAllRecords() {
  std::size_t n = static_cast<std::size_t>(records_ / 8 + 1);
  for (std::size_t i = 0; i < n && i < bytes_.size(); ++i) bytes_[i] = '\0';
}

void RecordBitSet::BitFieldAnd(const RecordBitSet& other) {
  for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) bytes_[i] &= other.bytes_[i];
}

void RecordBitSet::BitFieldOr(const RecordBitSet& other) {
  for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) bytes_[i] |= other.bytes_[i];
}

void RecordBitSet::BitFieldNot() {
  for (char& c : bytes_) c = static_cast<char>(~c);
}

std::int64_t RecordBitSet::Count() const {
  // Bits past the last record may be set (BitFieldNot turns them on): count whole bytes, then
  // the last one's bits below the end.
  const std::size_t whole = static_cast<std::size_t>(records_ / 8);
  std::int64_t count = 0;
  for (std::size_t i = 0; i < whole; ++i) count += std::popcount(static_cast<unsigned char>(bytes_[i]));
  for (std::int64_t n = static_cast<std::int64_t>(whole) * 8; n < records_; ++n) count += RecordSelected(n) ? 1 : 0;
  return count;
}

std::int64_t RecordBitSet::NextSelected(std::int64_t from) const {
  for (std::int64_t n = std::max<std::int64_t>(from, 0); n < records_;) {
    const unsigned bits = static_cast<unsigned char>(bytes_[static_cast<std::size_t>(n / 8)]) >> (n % 8);
    if (bits != 0) return std::min(n + std::countr_zero(bits), records_);
    n = (n / 8 + 1) * 8;
  }
  return records_;
}
