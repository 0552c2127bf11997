/*
 * Holds a selection of records in one of two forms: a list of numbers while it is short, or one
 * bit per record. TakeBits turns the list into bits, and ListOnly goes back to a list when the set
 * is resized, emptied or cut down by an AND. The list may be unsorted and hold repeats until
 * SortList runs, so code that reads it sorts first. Since const calls also switch or sort the
 * form, two threads reading one set need a lock around it.
 */
#include "database/record_bits.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <iterator>

void RecordBitSet::Resize(std::int64_t records) {
  records_ = records;
  ListOnly({});
}

// The list must come in sorted and without repeats, because it is marked as sorted unseen.
void RecordBitSet::ListOnly(std::vector<std::int64_t> list) {
  has_bits_ = false;
  bytes_.clear();
  list_ = std::move(list);
  sorted_ = true;
  low_ = high_ = 0;
}

void RecordBitSet::SortList() const {
  if (sorted_) return;
  std::sort(list_.begin(), list_.end());
  list_.erase(std::unique(list_.begin(), list_.end()), list_.end());
  sorted_ = true;
}

void RecordBitSet::TakeBits() const {
  if (has_bits_) return;
  SortList();
  // For 100 records this is 4 words or 16 bytes, though 13 would hold the bits.
  bytes_.assign(static_cast<std::size_t>(BitBuffLongs(records_) * 4), '\0');
  // Record 10 is bit 2 of byte 1.
  for (std::int64_t num : list_) bytes_[static_cast<std::size_t>(num / 8)] |= static_cast<char>(1 << (num % 8));
  low_ = list_.empty() ? 0 : list_.front();
  high_ = list_.empty() ? 0 : list_.back() + 1;
  list_.clear();
  has_bits_ = true;
}

const std::string& RecordBitSet::bytes() const {
  TakeBits();
  return bytes_;
}

std::string& RecordBitSet::bytes() {
  TakeBits();
  // The span is widened now, not when the caller writes. A reference kept past a later BitFieldAnd
  // must not be written through, as the span may have narrowed or the bytes been dropped.
  WidenToAll();
  return bytes_;
}

void RecordBitSet::WidenToAll() {
  low_ = 0;
  high_ = records_;
}

bool RecordBitSet::RecordSelected(std::int64_t num) const {
  if (num < 0 || num >= records_) return false;
  if (!has_bits_) {
    SortList();
    return std::binary_search(list_.begin(), list_.end(), num);
  }
  assert(static_cast<std::size_t>(num / 8) < bytes_.size());  // the bits cover every record
  return (static_cast<unsigned char>(bytes_[static_cast<std::size_t>(num / 8)]) >> (num % 8)) & 1;
}

int RecordBitSet::SelectRecord(std::int64_t num) {
  if (num < 0 || num >= records_) return -1;
  if (!has_bits_) {
    // A number equal to the last one also clears the flag, so that SortList removes the repeat.
    if (!list_.empty() && num <= list_.back()) sorted_ = false;
    list_.push_back(num);
    // Repeats count towards the limit until they are sorted out.
    if (static_cast<std::int64_t>(list_.size()) > MaxListed()) TakeBits();
    return 0;
  }
  assert(static_cast<std::size_t>(num / 8) < bytes_.size());
  bytes_[static_cast<std::size_t>(num / 8)] |= static_cast<char>(1 << (num % 8));
  // An empty span is replaced, not extended; the minimum with its 0 would stretch it down to
  // record 0.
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
  if (!has_bits_) {
    SortList();
    auto at = std::lower_bound(list_.begin(), list_.end(), num);
    if (at != list_.end() && *at == num) list_.erase(at);
    return 0;
  }
  assert(static_cast<std::size_t>(num / 8) < bytes_.size());
  // The span stays as it was: it only promises that no selected record lies outside it.
  bytes_[static_cast<std::size_t>(num / 8)] &= static_cast<char>(~(1 << (num % 8)));
  return 0;
}

void RecordBitSet::UnSelectAllRecords() { ListOnly({}); }

void RecordBitSet::BitFieldAnd(const RecordBitSet& other) {
  // Sets of one size whose result is short keep the numbers; any other pair goes by the bytes,
  // where bytes past a shorter set keep their bits.
  if (other.records_ == records_ && (!has_bits_ || !other.has_bits_)) {
    // When both sets are lists, this one is walked and the other is searched.
    const RecordBitSet& listed = has_bits_ ? other : *this;
    const RecordBitSet& tested = has_bits_ ? *this : other;
    listed.SortList();
    std::vector<std::int64_t> kept;
    for (std::int64_t num : listed.list_)
      if (tested.RecordSelected(num)) kept.push_back(num);
    // The numbers were kept in ascending order, as ListOnly requires.
    ListOnly(std::move(kept));
    return;
  }
  TakeBits();
  const std::string& theirs = other.bytes();
  for (std::size_t i = 0; i < bytes_.size() && i < theirs.size(); ++i) bytes_[i] &= theirs[i];
  // Only then has every byte here been masked. Past a shorter set the old bits remain, and its
  // span would cut them off.
  if (theirs.size() >= bytes_.size()) {
    low_ = std::max(low_, other.low_);
    high_ = std::min(high_, other.high_);
  }
}

void RecordBitSet::BitFieldOr(const RecordBitSet& other) {
  if (!other.has_bits_) {
    other.SortList();
    if (!has_bits_) {
      SortList();
      std::vector<std::int64_t> both;
      both.reserve(list_.size() + other.list_.size());
      // The upper limit leaves out numbers of a larger set that this one has no records for.
      std::set_union(list_.begin(), list_.end(), other.list_.begin(),
                     std::lower_bound(other.list_.begin(), other.list_.end(), records_), std::back_inserter(both));
      list_ = std::move(both);
      if (static_cast<std::int64_t>(list_.size()) > MaxListed()) TakeBits();
      return;
    }
    for (std::int64_t num : other.list_) {
      if (num >= records_) break;
      SelectRecord(num);
    }
    return;
  }
  TakeBits();
  for (std::size_t i = 0; i < bytes_.size() && i < other.bytes_.size(); ++i) bytes_[i] |= other.bytes_[i];
  // An empty set's span must not take part, since its low_ of 0 would widen this one.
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
  TakeBits();
  for (char& c : bytes_) c = static_cast<char>(~c);
  WidenToAll();
}

std::int64_t RecordBitSet::Count() const {
  if (!has_bits_) {
    SortList();
    return static_cast<std::int64_t>(list_.size());
  }
  // Bits past the last record may be set (BitFieldNot turns them on): count whole bytes, then
  // the last one's bits below the end.
  const std::size_t whole = static_cast<std::size_t>(records_ / 8);
  std::int64_t count = 0;
  for (std::size_t i = 0; i < whole; ++i) count += std::popcount(static_cast<unsigned char>(bytes_[i]));
  // With 20 records, two whole bytes are counted at once and records 16 to 19 one by one.
  for (std::int64_t n = static_cast<std::int64_t>(whole) * 8; n < records_; ++n) count += RecordSelected(n) ? 1 : 0;
  return count;
}

std::int64_t RecordBitSet::SelectedEnd() const {
  if (!has_bits_) {
    SortList();
    return list_.empty() ? 0 : list_.back() + 1;
  }
  return high_ < records_ ? high_ : records_;
}

std::int64_t RecordBitSet::NextSelected(std::int64_t from) const {
  if (!has_bits_) {
    SortList();
    auto at = std::lower_bound(list_.begin(), list_.end(), from);
    return at == list_.end() ? records_ : *at;
  }
  const std::int64_t end = SelectedEnd();
  std::int64_t n = std::max({from, low_, std::int64_t{0}});
  auto first_in = [&](std::int64_t record, unsigned byte) {
    // After BitFieldNot, bits past the end are set too. With 20 records a hit on bit 20 is cut to
    // 20, which means none.
    return std::min(record + std::countr_zero(byte), records_);
  };
  // The bytes up to a word boundary, then eight at a time until one is not clear.
  for (; n < end && n % 64 != 0; n = (n / 8 + 1) * 8) {
    const unsigned bits = static_cast<unsigned char>(bytes_[static_cast<std::size_t>(n / 8)]) >> (n % 8);
    if (bits != 0) return first_in(n, bits);
  }
  for (; n < end; n += 64) {
    const std::size_t at = static_cast<std::size_t>(n / 8);
    // The bytes come in multiples of 4, so the last step may have only 4 left to copy.
    const std::size_t count = std::min<std::size_t>(8, bytes_.size() - at);
    std::uint64_t word = 0;
    std::memcpy(&word, bytes_.data() + at, count);
    // The word is only compared with zero, so the machine's byte order does not matter.
    if (word == 0) continue;
    for (std::size_t b = 0; b < count; ++b)
      if (const auto bits = static_cast<unsigned char>(bytes_[at + b]); bits != 0)
        return first_in(n + 8 * static_cast<std::int64_t>(b), bits);
  }
  return records_;
}
