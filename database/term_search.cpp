/*
 * Answers one query term by setting the bits of matching records in a RecordBitSet. A term search
 * first makes its field's section current with SelectSection, whose sortoffset and sortreclen
 * every later probe and entry read uses. SectionSearch then cuts the sorted entries 0..nlines-1 at
 * the term's value, and SelectEntries turns the resulting span into record bits. Records from
 * nlines on have no index entry, so ForEachField reads their stored text and the same comparison
 * is made on it. Substring terms skip the index and scan all records, and group terms use a word
 * file of their own.
 */
#include "database/term_search.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_header.h"
#include "database/group_words.h"
#include "database/index_entries.h"
#include "database/key_values.h"
#include "database/le_fields.h"

namespace {

// Bounds the memory of the sequential reads: SelectEntries and ForEachField both size their chunks
// from it.
constexpr std::int64_t kChunkBytes = 1 << 20;

const DbField& Field(const DatabaseState& dbstate, int f) { return dbstate.fields[static_cast<std::size_t>(f)]; }

constexpr std::int64_t kProbeChunkBytes = 4096;

// The message of an index entry that cannot be read.
void EntryReadFailure(Errors& errors, const DbOpenFiles& dbfiles, std::int64_t recnum, std::int64_t offset) {
  ErrmsgPrintf(errors, "Cant read idx file, index %ld, offset %ld, size %ld", static_cast<long>(recnum),
               static_cast<long>(offset), static_cast<long>(dbfiles.sortreclen));
}

// Binary searches over the current section. Probes are single reads past the read-ahead window
// (they are scattered); once a span fits one small read it is read whole and searched in
// memory, and a later search of the same section starting inside that piece stays there.
class SectionSearch {
 public:
  // The section must stay selected for the object's whole life, since the piece is sized and
  // addressed with the current sortreclen and sortoffset.
  SectionSearch(Database& db, Errors& errors) : db_(db), errors_(errors) {}
  // The first entry in lo..nlines-1 for which `before` is false (the entries for which it
  // holds come first); -2 on a read failure.
  std::int64_t Partition(const std::function<bool(const char*)>& before, std::int64_t lo = 0) {
    // `before` holds for everything below lo and fails for everything from hi on, so the answer is
    // where the two meet. An empty section gives 0, and nlines means that no entry was rejected.
    std::int64_t hi = db_.dbstate.nlines;
    while (lo < hi) {
      if (Holds(lo)) {
        // An entry of the piece that `before` rejects bounds the answer inside it.
        const std::int64_t last = piece_at_ + piece_count_ - 1;
        // The span runs past the piece, so testing the piece's last entry decides which side to
        // keep. With a piece of 0..511 and hi at 900, a rejected entry 511 sets hi to 511, still a
        // possible answer; an accepted one moves lo to 512, outside the piece.
        if (hi - 1 > last) {
          if (!before(Entry(last))) hi = last;
          else lo = last + 1;
          continue;
        }
      } else if (!short_piece_ && hi - lo <= PieceEntries() && ReadPiece(lo)) {
        // lo is now inside the piece, so the next round takes the in-memory branch.
        continue;
      }
      const std::int64_t mid = lo + (hi - lo) / 2;
      const char* entry = Holds(mid) ? Entry(mid) : Probe(mid);
      if (!entry) return -2;
      if (before(entry)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

 private:
  // Entries of 8 bytes give 512 to a piece. An entry longer than the probe chunk still gives 1, so
  // a piece is never empty by size alone.
  std::int64_t PieceEntries() const { return std::max<std::int64_t>(1, kProbeChunkBytes / db_.dbfiles.sortreclen); }
  bool Holds(std::int64_t k) const { return k >= piece_at_ && k < piece_at_ + piece_count_; }
  const char* Entry(std::int64_t k) const { return piece_.get() + (k - piece_at_) * db_.dbfiles.sortreclen; }
  // A piece from `from` on; after a short read the search goes on by probes alone. The file's
  // window keeps it too, for the entries of the hits read next.
  bool ReadPiece(std::int64_t from) {
    const std::int64_t count = std::min(PieceEntries(), db_.dbstate.nlines - from);
    const std::int64_t offset = db_.dbfiles.sortoffset + from * db_.dbfiles.sortreclen;
    const std::size_t bytes = static_cast<std::size_t>(count * db_.dbfiles.sortreclen);
    // The reads below fill it: no need to clear it first.
    if (!piece_)
      piece_ =
          std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(PieceEntries() * db_.dbfiles.sortreclen));
    // Dropped before the buffer is overwritten: if a read fails halfway, Holds must not go on
    // vouching for the old entries.
    piece_count_ = 0;
    const RandomAccessFile& file = db_.dbfiles.IFIDX;
    if (count < 1 || offset < 0 || !file.FillWindow(offset, bytes) || !file.ReadAt(offset, piece_.get(), bytes)) {
      short_piece_ = true;
      return false;
    }
    piece_at_ = from;
    piece_count_ = count;
    return true;
  }
  // The pointer goes into probe_ and is good only until the next probe. Null means the message is
  // already in errors, which Partition passes on as -2.
  const char* Probe(std::int64_t k) {
    probe_.resize(static_cast<std::size_t>(db_.dbfiles.sortreclen));
    const std::int64_t offset = db_.dbfiles.sortoffset + k * db_.dbfiles.sortreclen;
    if (offset < 0) {
      SetErrmsg(errors_, "Seek(3.x) failed on IDX file");
      return nullptr;
    }
    if (db_.dbfiles.IFIDX.ReadSome(offset, probe_.data(), probe_.size()) != static_cast<long>(probe_.size())) {
      EntryReadFailure(errors_, db_.dbfiles, k, offset);
      return nullptr;
    }
    return probe_.data();
  }

  Database& db_;
  Errors& errors_;
  std::unique_ptr<char[]> piece_;  // one piece's room, of PieceEntries() entries
  std::string probe_;
  std::int64_t piece_at_ = 0, piece_count_ = 0;
  bool short_piece_ = false;
};

// An index entry's record into the set; false when the entry names no record of it.
bool SelectEntry(Errors& errors, RecordBitSet& bits, std::int64_t position) {
  if (bits.SelectRecord(position) == 0) return true;
  ErrmsgPrintf(errors, "Error- selecting out-of-bounds record %ld", static_cast<long>(position));
  return false;
}

// The entries from..to-1 of the current section into the set; 1 on a failure.
bool SelectEntries(Database& db, Errors& errors, std::int64_t from, std::int64_t to, const DbField& field,
                   RecordBitSet& bits) {
  // A range may hold most of the section: read its entries in chunks. A chunk that cannot be
  // read whole is read entry by entry, so the error names the entry that fails.
  const std::int64_t len = db.dbfiles.sortreclen;
  // For 8-byte entries this is 131072 to a chunk. The inner max avoids a division by zero, and the
  // outer one keeps the loop advancing when a single entry is larger than a chunk.
  const std::int64_t per_chunk = std::max<std::int64_t>(1, kChunkBytes / std::max<std::int64_t>(len, 1));
  std::string chunk;
  for (std::int64_t k = from; k < to; k += per_chunk) {
    const std::int64_t count = std::min(per_chunk, to - k);
    const std::int64_t offset = db.dbfiles.sortoffset + k * len;
    chunk.resize(static_cast<std::size_t>(count * len));
    if (offset >= 0 && db.dbfiles.IFIDX.ReadAt(offset, chunk.data(), chunk.size())) {
      for (std::int64_t j = 0; j < count; ++j)
        if (!SelectEntry(errors, bits, EntryPosition(field, chunk.data() + j * len))) return false;
      continue;
    }
    // getrec reads through the current section, so `field` has to be the one last given to
    // SelectSection. Bits set before a failing entry stay set; the caller must go by the return
    // value.
    for (std::int64_t j = k; j < k + count; ++j) {
      if (!getrec(db, errors, j)) return false;
      if (!SelectEntry(errors, bits, EntryPosition(field, db.dbfiles.sortbuffer.data()))) return false;
    }
  }
  return true;
}

// Visits field `field` of the records from `first` to the last, read in chunks.
bool ForEachField(Database& db, Errors& errors, std::int64_t first, int field,
                  const std::function<void(std::int64_t, std::string_view)>& visit) {
  const DbField& f = Field(db.dbstate, field);
  const std::int64_t total = db.dbstate.total_records();
  // recordlength must be positive here. Records of 100 bytes are read 10485 at a time, and one
  // longer than a chunk is read alone.
  const std::int64_t per_chunk = std::max<std::int64_t>(1, kChunkBytes / db.dbstate.recordlength);
  std::string chunk;
  for (std::int64_t n = first; n < total; n += per_chunk) {
    const std::int64_t count = std::min(per_chunk, total - n);
    chunk.resize(static_cast<std::size_t>(count * db.dbstate.recordlength));
    if (!db.dbfiles.IFDB.ReadAt(db.dbstate.RecordOffset(n), chunk.data(), chunk.size())) {
      ErrmsgPrintf(errors, "Cant read db file, index %ld, offset %ld", static_cast<long>(n),
                   static_cast<long>(db.dbstate.RecordOffset(n)));
      return false;
    }
    // The view points into `chunk` and dies with the next read, so a visitor that keeps the text
    // must copy it. With records of 100 bytes and a field at offset 20, the fourth record of a
    // chunk has its field at byte 320. The visitor cannot end the scan; it can only ignore the
    // remaining calls.
    for (std::int64_t k = 0; k < count; ++k)
      visit(n + k, std::string_view(chunk).substr(static_cast<std::size_t>(k * db.dbstate.recordlength + f.offset),
                                                  static_cast<std::size_t>(f.leng)));
  }
  return true;
}

// Any operator not named falls through to >=, so operators are checked with NumericOp or RangeOp
// before they get here.
bool Compare(std::string_view op, double a, double b) {
  if (op == "=") return a == b;
  if (op == "<>") return a != b;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  return a >= b;
}

bool NumericOp(std::string_view op) {
  return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// The indexed part of an equality or inequality term, from the equal range.
bool SelectNumericIndexed(Database& db, Errors& errors, std::string_view op, const DbField& field, RecordBitSet& bits,
                          const std::function<EqualRange(std::int64_t*, std::int64_t*)>& eq) {
  // `eq` reports an inclusive pair while SelectEntries takes an exclusive end, hence the last + 1.
  // With ten entries of which 3..5 are equal, "=" selects 3..5 and "<>" selects 0..2 and 6..9.
  // When none is equal, "=" selects nothing and "<>" the whole section.
  const std::int64_t n = db.dbstate.nlines;
  if (n == 0) return true;
  std::int64_t first = 0, last = -1;
  const EqualRange found = eq(&first, &last);
  if (found == EqualRange::kFailed) return false;
  if (op == "=") return found == EqualRange::kNone || SelectEntries(db, errors, first, last + 1, field, bits);
  if (found == EqualRange::kNone) return SelectEntries(db, errors, 0, n, field, bits);
  return SelectEntries(db, errors, 0, first, field, bits) && SelectEntries(db, errors, last + 1, n, field, bits);
}

// These operators need one cut of the section per bound and go to rangesearch; "=" and "<>" need
// the equal range instead.
bool RangeOp(std::string_view op) { return op == "<" || op == ">" || op == "<=" || op == ">="; }

// A numeric index entry's key; integer keys convert to doubles exactly.
double EntryKey(const DbField& field, const char* entry) {
  return field.type == kFieldFLT ? LoadDouble(entry) : static_cast<double>(LoadInt32(entry));
}

// The word sub-index of a group field, read entry by entry.
struct WordIndex {
  // Layout: two 4-byte counts (words, members), the member field numbers at 4 bytes each, the word
  // entries at 16 bytes each, then the lists of record positions at 4 bytes each. An entry holds
  // eight characters, then the start and length of its list, both counted in positions and not in
  // bytes.
  RandomAccessFile file;
  std::int32_t nwords = 0;
  std::vector<int> members;
  std::int64_t entries = 0;  // offset of the word entries
  bool Entry(Errors& errors, std::int64_t k, std::string* word, std::int32_t* start, std::int32_t* count) const {
    char e[16];
    if (!file.ReadAt(entries + 16 * k, e, 16)) {
      SetErrmsg(errors, "Cant read IFTMP file");
      return false;
    }
    word->assign(e, 8);
    *start = LoadInt32(e + 8);
    *count = LoadInt32(e + 12);
    return true;
  }
};

}  // namespace

// Must come before getrec or any probe, and stays in force until the next call. Nothing checks
// that the key type a probe loads suits the selected field.
void SelectSection(Database& db, int field) {
  db.dbfiles.sortoffset = Field(db.dbstate, field).soffset;
  db.dbfiles.sortreclen = EntrySize(Field(db.dbstate, field));
}

// Each call overwrites sortbuffer, so the key or position of one entry has to be taken out before
// the next is read.
bool getrec(Database& db, Errors& errors, std::int64_t recnum) {
  db.dbfiles.sortbuffer.resize(static_cast<std::size_t>(db.dbfiles.sortreclen));
  const std::int64_t offset = db.dbfiles.sortoffset + recnum * db.dbfiles.sortreclen;
  if (offset < 0) {
    SetErrmsg(errors, "Seek(3.x) failed on IDX file");
    return false;
  }
  if (!db.dbfiles.IFIDX.ReadAt(offset, db.dbfiles.sortbuffer.data(), db.dbfiles.sortbuffer.size())) {
    EntryReadFailure(errors, db.dbfiles, recnum, offset);
    return false;
  }
  return true;
}

// Two cuts: the first key not below val, then the first key above it, searched from the first cut
// on so that a piece already read serves again. With keys 2, 5, 5, 9 the value 5 cuts at 1 and 3
// and gives entries 1..2; the value 6 cuts at 3 twice and gives kNone. The two outputs are written
// only for kFound.
EqualRange isearcheq(Database& db, Errors& errors, std::int32_t val, std::int64_t* iptr, std::int64_t* kptr) {
  SectionSearch search(db, errors);
  const std::int64_t first = search.Partition([&](const char* e) { return LoadInt32(e) < val; });
  if (first == -2) return EqualRange::kFailed;
  const std::int64_t end = search.Partition([&](const char* e) { return LoadInt32(e) <= val; }, first);
  if (end == -2) return EqualRange::kFailed;
  if (first >= end) return EqualRange::kNone;
  *iptr = first;
  *kptr = end - 1;
  return EqualRange::kFound;
}

// The same two cuts as isearcheq on double keys. Equality is exact, with no tolerance for
// rounding.
EqualRange fsearcheq(Database& db, Errors& errors, double val, std::int64_t* iptr, std::int64_t* kptr) {
  SectionSearch search(db, errors);
  const std::int64_t first = search.Partition([&](const char* e) { return LoadDouble(e) < val; });
  if (first == -2) return EqualRange::kFailed;
  const std::int64_t end = search.Partition([&](const char* e) { return LoadDouble(e) <= val; }, first);
  if (end == -2) return EqualRange::kFailed;
  if (first >= end) return EqualRange::kNone;
  *iptr = first;
  *kptr = end - 1;
  return EqualRange::kFound;
}

// The entry just before the first key that is not less: with keys 2, 5, 5, 9 the value 5 gives 0
// and the value 2 gives -1. After a read failure the output holds no usable entry, so test the
// result first.
bool isearchlt(Database& db, Errors& errors, std::int32_t val, std::int64_t* entry) {
  const std::int64_t first = SectionSearch(db, errors).Partition([&](const char* e) { return LoadInt32(e) < val; });
  *entry = first - 1;
  return first != -2;
}

// With keys 2, 5, 5, 9 the value 5 gives 3, and 9 gives 4, which is nlines and no entry to read.
bool isearchgt(Database& db, Errors& errors, std::int32_t val, std::int64_t* entry) {
  *entry = SectionSearch(db, errors).Partition([&](const char* e) { return LoadInt32(e) <= val; });
  return *entry != -2;
}

namespace {

// The sign is the reverse of strcmp's: "A" against "B" gives 1. Bytes compare as unsigned, so
// those from 0x80 up sort after ASCII whatever the sign of char. When one text begins the other,
// the shorter sorts first. The index searches depend on this being the order in which the keys are
// stored.
int ByteOrder(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? 1 : -1;  // positive: the value sorts before the key
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? 1 : -1;
}

// A key text up to its zero byte.
std::string_view KeyText(std::string_view key) { return key.substr(0, std::min(key.find('\0'), key.size())); }

}  // namespace

// The key is cut to the value's length first, so "SMI" matches "SMITH". A key shorter than the
// value is not a match: "SMITH" against "SMI" gives -1, the key sorting first. An empty value
// matches every key.
int Begmystrcmp(std::string_view value, std::string_view key) {
  key = KeyText(key);
  return ByteOrder(value, key.substr(0, std::min(key.size(), value.size())));
}

// "AB" equals the key "AB  " but sorts before "ABC", because the blank standing in for its third
// character is below C. Blanks are supplied for the value only: "AB " against the key "AB" is
// unequal.
int Exmystrcmp(std::string_view value, std::string_view key) {
  key = KeyText(key);
  // The value as if blank-padded to the key's length: a probe of the index allocates nothing.
  if (value.size() >= key.size()) return ByteOrder(value, key);
  if (const int order = ByteOrder(value, key.substr(0, value.size())); order != 0) return order;
  for (std::size_t i = value.size(); i < key.size(); ++i)
    if (const auto k = static_cast<unsigned char>(key[i]); k != ' ') return ' ' < k ? 1 : -1;
  return 0;
}

// Only the word is cut at its blank, so "CAT     " matches the stored "CATTLE  ", while a word
// without a blank is compared at full length.
int mystrcmp_fileb(std::string_view word, std::string_view key) {
  std::size_t len = std::min(word.find(' '), word.size());
  return ByteOrder(word.substr(0, len), key.substr(0, std::min(len, key.size())));
}

// No padding is added here: "CAT" and "CAT     " differ, so both sides must be padded alike. Words
// that agree in their first eight characters count as equal.
int mystrcmp_filei(std::string_view word, std::string_view key) {
  return ByteOrder(word.substr(0, 8), key.substr(0, 8));
}

// The key is the entry without its last four bytes. Keys beginning with the value lie side by side
// in byte order, so a prefix match is one range too: for "SMI" among SMART, SMILE, SMITH, SNOW the
// cuts are 1 and 3, giving entries 1..2. A negative comparison means the key sorts before the
// value, which is why `< 0` finds the first match and `<= 0` the end.
EqualRange ssearchbe(Database& db, Errors& errors, std::string_view val, std::int64_t* iptr, std::int64_t* kptr,
                     bool exact) {
  auto cmp = [&](const char* e) {
    std::string_view key(e, static_cast<std::size_t>(db.dbfiles.sortreclen - 4));
    return exact ? Exmystrcmp(val, key) : Begmystrcmp(val, key);
  };
  SectionSearch search(db, errors);
  const std::int64_t first = search.Partition([&](const char* e) { return cmp(e) < 0; });
  if (first == -2) return EqualRange::kFailed;
  const std::int64_t end = search.Partition([&](const char* e) { return cmp(e) <= 0; }, first);
  if (end == -2) return EqualRange::kFailed;
  if (first >= end) return EqualRange::kNone;
  *iptr = first;
  *kptr = end - 1;
  return EqualRange::kFound;
}

bool ssearch(Database& db, Errors& errors, int sfld, std::string_view fop, std::string_view fval,
             RecordBitSet& bitbuff) {
  const DbField& f = Field(db.dbstate, sfld);
  // Text inside a key has no place in the sort order, so the index cannot help: the scan starts at
  // record 0 and covers indexed and added records alike.
  if (fop == "~~") {
    return ForEachField(db, errors, 0, sfld, [&](std::int64_t n, std::string_view stored) {
      if (TextKey(stored).find(fval) != std::string::npos) bitbuff.SelectRecord(n);
    });
  }
  if (fop != "=" && fop != "~") {
    SetErrmsg(errors, "Operation not supported for string field");
    return false;
  }
  const bool exact = fop == "=";
  if (db.dbstate.nlines > 0) {
    SelectSection(db, sfld);
    std::int64_t first = 0, last = -1;
    const EqualRange found = ssearchbe(db, errors, fval, &first, &last, exact);
    if (found == EqualRange::kFailed) return false;
    if (found == EqualRange::kFound && !SelectEntries(db, errors, first, last + 1, f, bitbuff)) return false;
  }
  // Added records start at number nlines. Their keys go through the comparison used for the index,
  // so a record matches in the same way on either side of that line.
  return ForEachField(db, errors, db.dbstate.nlines, sfld, [&](std::int64_t n, std::string_view stored) {
    const std::string key = TextKey(stored);
    if ((exact ? Exmystrcmp(fval, key) : Begmystrcmp(fval, key)) == 0) bitbuff.SelectRecord(n);
  });
}

bool AddedIntegerKey(const DatabaseState& dbstate, Errors& errors, int field, std::string_view stored,
                     std::int32_t* key) {
  // Only a dollar amount can be refused; a date or any other integer kind yields a key whatever
  // the text holds. `key` is to be used only after true.
  switch (Field(dbstate, field).type) {
    case kFieldDOL:
      if (!DollarCents(stored, key)) {
        SetErrmsg(errors, "Error: Dollar value too large (+-20,000,000 max)");
        return false;
      }
      return true;
    case kFieldDAT: *key = DateToLong(stored); return true;
    default: *key = IntegerKey(stored); return true;
  }
}

bool rangesearch(Database& db, Errors& errors, int sfld, const std::vector<RangeBound>& bounds, RecordBitSet& bitbuff) {
  const DbField& f = Field(db.dbstate, sfld);
  SelectSection(db, sfld);
  // Each bound cuts the sorted section at one entry: a lower bound from below, an upper one
  // from above; the records between all cuts are read once.
  std::int64_t from = 0, to = db.dbstate.nlines;
  // One search object serves all bounds, so a piece read for one cut can be used for the next.
  SectionSearch search(db, errors);
  if (db.dbstate.nlines > 0)
    for (const RangeBound& b : bounds) {
      // Says on which side of the cut keys equal to the bound fall. With keys 2, 5, 5, 9 and the
      // value 5, ">" and "<=" cut at 3, while ">=" and "<" cut at 1.
      const bool key_counts_below = b.op == ">" || b.op == "<=";
      const std::int64_t cut = search.Partition(
          [&](const char* e) { return key_counts_below ? EntryKey(f, e) <= b.value : EntryKey(f, e) < b.value; });
      if (cut == -2) return false;
      // Only the first character is looked at, so any operator not starting with > is taken as an
      // upper bound. Each bound can only narrow the span; bounds that contradict each other, such
      // as >5 with <5, leave from at 3 and to at 1, and no entry is read.
      if (b.op[0] == '>') from = std::max(from, cut);
      else to = std::min(to, cut);
    }
  if (from < to && !SelectEntries(db, errors, from, to, f, bitbuff)) return false;
  // The visitor cannot stop the scan, so the flag makes it skip the records after the first bad
  // amount; the failure is reported once the scan is over.
  bool bad = false;
  if (!ForEachField(db, errors, db.dbstate.nlines, sfld, [&](std::int64_t n, std::string_view stored) {
        if (bad) return;
        double key = 0;
        if (f.type == kFieldFLT) {
          key = ReadDecimalPrefix(stored);
        } else {
          std::int32_t whole = 0;
          if (!AddedIntegerKey(db.dbstate, errors, sfld, stored, &whole)) {
            bad = true;
            return;
          }
          key = whole;
        }
        if (std::all_of(bounds.begin(), bounds.end(), [&](const RangeBound& b) { return Compare(b.op, key, b.value); }))
          bitbuff.SelectRecord(n);
      }))
    return false;
  return !bad;
}

bool isearch(Database& db, Errors& errors, int sfld, std::string_view fop, std::int32_t flval, RecordBitSet& bitbuff) {
  if (!NumericOp(fop)) {
    SetErrmsg(errors, "Operation not supported for integer field");
    return false;
  }
  // A 32-bit integer fits a double exactly, so passing the value on as a bound changes no
  // comparison.
  if (RangeOp(fop)) return rangesearch(db, errors, sfld, {{fop, static_cast<double>(flval)}}, bitbuff);
  const DbField& f = Field(db.dbstate, sfld);
  // The equal-range probe below reads whatever section is current, so this has to come first.
  SelectSection(db, sfld);
  if (!SelectNumericIndexed(db, errors, fop, f, bitbuff,
                            [&](std::int64_t* a, std::int64_t* b) { return isearcheq(db, errors, flval, a, b); }))
    return false;
  bool bad = false;
  if (!ForEachField(db, errors, db.dbstate.nlines, sfld, [&](std::int64_t n, std::string_view stored) {
        std::int32_t key = 0;
        if (bad) return;
        if (!AddedIntegerKey(db.dbstate, errors, sfld, stored, &key)) bad = true;
        else if (Compare(fop, key, flval)) bitbuff.SelectRecord(n);
      }))
    return false;
  return !bad;
}

bool fsearch(Database& db, Errors& errors, int sfld, std::string_view fop, double floatval, RecordBitSet& bitbuff) {
  if (!NumericOp(fop)) {
    SetErrmsg(errors, "Operation not supported for float field");
    return false;
  }
  if (RangeOp(fop)) return rangesearch(db, errors, sfld, {{fop, floatval}}, bitbuff);
  const DbField& f = Field(db.dbstate, sfld);
  SelectSection(db, sfld);
  if (!SelectNumericIndexed(db, errors, fop, f, bitbuff,
                            [&](std::int64_t* a, std::int64_t* b) { return fsearcheq(db, errors, floatval, a, b); }))
    return false;
  return ForEachField(db, errors, db.dbstate.nlines, sfld, [&](std::int64_t n, std::string_view stored) {
    if (Compare(fop, ReadDecimalPrefix(stored), floatval)) bitbuff.SelectRecord(n);
  });
}

bool msearch(const DbContext& cx, int sfld, std::string_view fop, std::string_view fval, RecordBitSet& bitbuff,
             std::string_view dbname) {
  // The plain "~" and "=" act like their "|" forms: a record needs only one of the search words.
  // The "&" forms require all of them.
  const bool prefix = fop == "~" || fop == "~|" || fop == "~&";
  const bool exact = fop == "=" || fop == "=|" || fop == "=&";
  if (!prefix && !exact) {
    SetErrmsg(cx.errors, "Operation not supported for fileindex field");
    return false;
  }
  const bool all = fop == "~&" || fop == "=&";
  const std::string name = DbFileName(cx.settings, cx.files, dbname, "-" + Field(cx.db.dbstate, sfld).name + ".idx", 0);
  WordIndex words;
  if (name.empty() || !words.file.Open(name, RandomAccessFile::kRead)) {
    ErrmsgPrintf(cx.errors, "can't open word sub-idx file: %s", name.c_str());
    return false;
  }
  char head[8];
  if (!words.file.ReadAt(0, head, 8)) {
    SetErrmsg(cx.errors, "error(1) reading idx file");
    return false;
  }
  words.nwords = LoadInt32(head);
  std::int32_t nmembers = LoadInt32(head + 4);
  // Checked before the counts are used: a negative member count would turn into a huge size in the
  // allocation below.
  if (nmembers < 0 || nmembers > kMaxGroupMembers || words.nwords < 0) {
    SetErrmsg(cx.errors, "error(3) reading idx file");
    return false;
  }
  std::string member_bytes(4 * static_cast<std::size_t>(nmembers), '\0');
  if (!words.file.ReadAt(8, member_bytes.data(), member_bytes.size())) {
    SetErrmsg(cx.errors, "error(4) reading idx file");
    return false;
  }
  // The members serve only to read the added records' texts. Numbers outside the field list and
  // fields that are groups themselves are passed over.
  for (std::int32_t m = 0; m < nmembers; ++m) {
    std::int32_t f = LoadInt32(member_bytes.data() + 4 * m);
    if (f >= 0 && f < cx.db.dbstate.nfld() && !Field(cx.db.dbstate, f).group()) words.members.push_back(f);
  }
  // Three members put the first word entry at 8 + 12 = 20.
  words.entries = 8 + 4 * static_cast<std::int64_t>(nmembers);
  std::vector<std::string> search;
  CollectWords(fval, &search);
  // Without a word to look for the term succeeds and adds no record, even for the "&" forms.
  if (search.empty()) return true;
  auto matches = [&](const std::string& word, std::string_view key) {
    return prefix ? mystrcmp_fileb(word, key) == 0 : mystrcmp_filei(word, key) == 0;
  };
  // The added records' member texts, read once for all search words.
  std::vector<std::vector<std::string>> added_words(static_cast<std::size_t>(cx.db.dbstate.naddedlines));
  for (int m : words.members)
    if (!ForEachField(cx.db, cx.errors, cx.db.dbstate.nlines, m, [&](std::int64_t n, std::string_view stored) {
          CollectWords(stored, &added_words[static_cast<std::size_t>(n - cx.db.dbstate.nlines)]);
        }))
      return false;
  RecordBitSet second(bitbuff.records());
  for (std::size_t w = 0; w < search.size(); ++w) {
    // For the "&" forms the first word fills bitbuff and each later word is gathered in `second`
    // and intersected: {1, 4, 7} and then {4, 7, 9} leave {4, 7}. Bits already set on entry take
    // part in that intersection. Otherwise every word adds straight to bitbuff.
    RecordBitSet& into = (all && w > 0) ? second : bitbuff;
    if (all && w > 0) second.UnSelectAllRecords();
    const std::string& word = search[w];
    // The first entry not before the word, then every matching one after it.
    std::int64_t lo = 0, hi = words.nwords;
    std::string key;
    std::int32_t start = 0, count = 0;
    while (lo < hi) {
      std::int64_t mid = lo + (hi - lo) / 2;
      if (!words.Entry(cx.errors, mid, &key, &start, &count)) return false;
      int order = prefix ? mystrcmp_fileb(word, key) : mystrcmp_filei(word, key);
      // A negative order means the stored key sorts before the word. Equality moves hi down, so
      // the search ends at the first of several prefix matches.
      if (order < 0) lo = mid + 1;
      else hi = mid;
    }
    for (std::int64_t k = lo; k < words.nwords; ++k) {
      if (!words.Entry(cx.errors, k, &key, &start, &count)) return false;
      if (!matches(word, key)) break;
      // With 3 members, 100 words and a start of 10 the list lies at 20 + 1600 + 40 = 1660. A
      // negative count is read as an empty list.
      std::string positions(4 * static_cast<std::size_t>(std::max(count, 0)), '\0');
      const std::int64_t list =
          words.entries + 16 * static_cast<std::int64_t>(words.nwords) + 4 * static_cast<std::int64_t>(start);
      if (!words.file.ReadAt(list, positions.data(), positions.size())) {
        SetErrmsg(cx.errors, "Cant read IFTMP file(3)");
        return false;
      }
      for (std::int32_t p = 0; p < count; ++p) {
        const std::int32_t position = LoadInt32(positions.data() + 4 * p);
        // Positions from nlines on are left to the loop over added_words, which tests those
        // records by their own text.
        if (position < cx.db.dbstate.nlines) into.SelectRecord(position);
      }
      // An exact word takes one entry at most; a prefix goes on through its neighbours until one
      // no longer matches.
      if (exact) break;
    }
    for (std::size_t a = 0; a < added_words.size(); ++a)
      for (const auto& record_word : added_words[a])
        if (matches(word, record_word)) {
          into.SelectRecord(cx.db.dbstate.nlines + static_cast<std::int64_t>(a));
          break;
        }
    if (all && w > 0) bitbuff.BitFieldAnd(second);
  }
  return true;
}
