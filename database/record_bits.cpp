#include "database/record_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>

void RecordBitSet::Resize(std::int64_t records) {
  records_ = records;
  bytes_.assign(static_cast<std::size_t>(BitBuffLongs(records) * 4), '\0');
  low_ = high_ = 0;
}

void RecordBitSet::WidenToAll() {
  low_ = 0;
  high_ = records_;
}

bool RecordBitSet::RecordSelected(std::int64_t num) const {
  if (num < 0 || num >= records_) return false;
  return (static_cast<unsigned char>(bytes_[static_cast<std::size_t>(num / 8)]) >> (num % 8)) & 1;
}

int RecordBitSet::SelectRecord(std::int64_t num) {
  if (num < 0 || num >= records_) return -1;
  bytes_[static_cast<std::size_t>(num / 8)] |= static_cast<char>(1 << (num % 8));
  if (low_ >= high_) {
    low_ = num;
    high_ = num + 1;
  } else {
    low_ = std::min(low_, num);
    high_ = std::max(high_, num + 1);
  }
  return 0;
}

int RecordBitSet::UnSelectRecord(std::int64_t num) {
  if (num < 0 || num >= records_) return -1;
  bytes_[static_cast<std::size_t>(num / 8)] &= static_cast<char>(~(1 << (num % 8)));
  return 0;
}

void RecordBitSet::UnSelectAllRecords() {
  std::size_t n = static_cast<std::size_t>(records_ / 8 + 1);
  for (std::size_t i = 0; i < n && i < bytes_.size(); ++i) bytes_[i] = '\0';
  low_ = high_ = 0;
}

void RecordBitSet::BitFieldAnd(const RecordBitSet& other) {
  for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) bytes_[i] &= other.bytes_[i];
  // Bytes past a shorter set keep their bits.
  if (other.bytes_.size() >= bytes_.size()) {
    low_ = std::max(low_, other.low_);
    high_ = std::min(high_, other.high_);
  }
}

void RecordBitSet::BitFieldOr(const RecordBitSet& other) {
  for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) bytes_[i] |= other.bytes_[i];
  if (other.low_ >= other.high_) return;
  if (low_ >= high_) {
    low_ = other.low_;
    high_ = std::min(other.high_, records_);
  } else {
    low_ = std::min(low_, other.low_);
    high_ = std::max(high_, std::min(other.high_, records_));
  }
}

void RecordBitSet::BitFieldNot() {
  for (char& c : bytes_) c = static_cast<char>(~c);
  WidenToAll();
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
  const std::int64_t end = SelectedEnd();
  std::int64_t n = std::max({from, low_, std::int64_t{0}});
  auto first_in = [&](std::int64_t record, unsigned byte) { return std::min(record + std::countr_zero(byte), records_); };
  // The bytes up to a word boundary, then eight at a time until one is not clear.
  for (; n < end && n % 64 != 0; n = (n / 8 + 1) * 8) {
    const unsigned bits = static_cast<unsigned char>(bytes_[static_cast<std::size_t>(n / 8)]) >> (n % 8);
    if (bits != 0) return first_in(n, bits);
  }
  for (; n < end; n += 64) {
    const std::size_t at = static_cast<std::size_t>(n / 8);
    const std::size_t count = std::min<std::size_t>(8, bytes_.size() - at);
    std::uint64_t word = 0;
    std::memcpy(&word, bytes_.data() + at, count);
    if (word == 0) continue;
    for (std::size_t b = 0; b < count; ++b)
      if (const auto bits = static_cast<unsigned char>(bytes_[at + b]); bits != 0)
        return first_in(n + 8 * static_cast<std::int64_t>(b), bits);
  }
  return records_;
}
