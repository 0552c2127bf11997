#include "database/record_bits.h"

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
  std::int64_t count = 0;
  for (std::int64_t n = 0; n < records_; ++n) count += RecordSelected(n) ? 1 : 0;
  return count;
}
