/*
 * Merges a group field's old words with those of newly added records into one sorted sub-index
 * file. A first run over the records counts the pairs under each two-byte prefix, and those counts
 * divide the prefixes into ranges small enough to sort in memory. Each range then takes its own
 * run over the records, appending word entries to the output and positions to a temporary file.
 * The positions are copied in behind the entries at the end, and the head is written last.
 */
#include "database/word_index_build.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/mystring.h"
#include "database/group_words.h"
#include "database/le_fields.h"
#include "database/record_stream.h"

namespace {

// The most (word, position) pairs one pass holds: 12 bytes each.
constexpr std::int64_t kPairsPerPass = 1 << 20;
// One slot for each value of two bytes, 256 * 256.
constexpr std::size_t kPrefixes = 1 << 16;

struct WordPosition {
  std::array<char, kWordKeySize> word;
  std::int32_t position;
  // memcmp compares bytes as unsigned, the same order PrefixOf gives, so sorted ranges taken one
  // after another form one sorted whole.
  bool operator<(const WordPosition& other) const {
    const int c = std::memcmp(word.data(), other.word.data(), kWordKeySize);
    return c != 0 ? c < 0 : position < other.position;
  }
};

// The casts keep bytes of 0x80 and above from turning negative and indexing outside per_prefix.
// "AB" gives 0x41 << 8 | 0x42, which is 16706.
std::size_t PrefixOf(const char* word) {
  return static_cast<std::size_t>(static_cast<unsigned char>(word[0])) << 8 | static_cast<unsigned char>(word[1]);
}

// visit(word, position) for every word of the member fields of the records N..N+M-1; false on
// a read failure.
template <typename Visit>
bool ForEachNewWord(Database& db, Errors& errors, const std::vector<std::int32_t>& members, std::int64_t N,
                    std::int64_t M, Visit visit) {
  const DatabaseState& s = db.dbstate;
  std::vector<std::string> words;
  return ForEachRecord(db, errors, N, M, [&](std::int64_t j, std::string_view record) {
    for (std::int32_t m : members) {
      if (m < 0 || m >= s.nfld()) continue;
      const DbField& f = s.fields[static_cast<std::size_t>(m)];
      // Cleared for each member, so a word held by two member fields of a record is visited for
      // both. Counting and writing share this walk and therefore agree on the number of pairs.
      words.clear();
      CollectWords(record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.leng)), &words);
      for (const std::string& w : words) visit(w.data(), static_cast<std::int32_t>(N + j));
    }
  });
}

}  // namespace

bool CountNewWords(Database& db, Errors& errors, const std::vector<std::int32_t>& members, std::int64_t N,
                   std::int64_t M, std::int64_t* count) {
  *count = 0;
  return ForEachNewWord(db, errors, members, N, M, [&](const char*, std::int32_t) { ++*count; });
}

bool WriteWordSubIndex(Database& db, Errors& errors, const std::vector<std::int32_t>& members,
                       const std::vector<WordEntry>& old_words, std::int64_t N, std::int64_t M,
                       const std::string& built) {
  auto fail = [&](std::string_view message) {
    SetErrmsg(errors, message);
    return false;
  };
  const std::string open_failure = Fmt("Error opening temporary sub-IDX file %s", built.c_str());
  // How many pairs each prefix has: the ranges of prefixes a pass takes follow from them.
  std::vector<std::int64_t> per_prefix(kPrefixes, 0);
  for (const WordEntry& w : old_words)
    per_prefix[PrefixOf(w.word.data())] += static_cast<std::int64_t>(w.positions.size());
  if (!ForEachNewWord(db, errors, members, N, M, [&](const char* w, std::int32_t) { ++per_prefix[PrefixOf(w)]; }))
    return fail("Error reading db file");
  RandomAccessFile out, positions;
  // The positions wait beside the database, on its disk, not in the system's temporary folder.
  if (built.empty() || !out.Open(built, RandomAccessFile::kTruncate) ||
      !positions.OpenTemporaryIn(built.substr(0, built.rfind('/') + 1)))
    return fail(open_failure);
  // The head is two 4-byte counts and 4 bytes for each member: with 2 members the entries begin at
  // byte 16.
  const std::int64_t entries_at = 8 + 4 * static_cast<std::int64_t>(members.size());
  FileAppender entries(out, entries_at), listed(positions);
  std::int32_t nwords = 0, start = 0;
  std::vector<WordPosition> pairs;
  std::size_t next_old = 0;  // the old words are in order: each pass takes the next of them
  // Each pass takes prefixes low up to but not including high, as many as fit in kPairsPerPass.
  // With counts of 700000, 300000 and 100000 the first two share a pass, since the third would
  // bring it to 1100000, over 1048576. The high == low test admits one prefix whatever its count;
  // without it a single oversized prefix would keep the loop from advancing.
  for (std::size_t low = 0; low < kPrefixes;) {
    std::size_t high = low;
    std::int64_t taken = 0;
    while (high < kPrefixes && (high == low || taken + per_prefix[high] <= kPairsPerPass)) taken += per_prefix[high++];
    if (taken > 0) {
      pairs.clear();
      pairs.reserve(static_cast<std::size_t>(taken));
      auto add = [&](const char* w, std::int32_t position) {
        const std::size_t prefix = PrefixOf(w);
        // The walk visits every word of the new records on each pass; those of other ranges are
        // dropped here and picked up by their own pass.
        if (prefix < low || prefix >= high) return;
        WordPosition p;
        std::memcpy(p.word.data(), w, kWordKeySize);
        p.position = position;
        pairs.push_back(p);
      };
      for (; next_old < old_words.size() && PrefixOf(old_words[next_old].word.data()) < high; ++next_old)
        for (std::int32_t position : old_words[next_old].positions) add(old_words[next_old].word.data(), position);
      if (!ForEachNewWord(db, errors, members, N, M, add)) return fail("Error reading db file");
      // Old positions lie below N: a word's old records stay first, in their order.
      std::sort(pairs.begin(), pairs.end());
      // Equal words now lie side by side, and each run of them becomes one entry holding the index
      // of its first position and their number. A word with 3 positions followed by one with 2
      // gives (0, 3) and (3, 2).
      for (std::size_t k = 0; k < pairs.size();) {
        std::size_t end = k;
        while (end < pairs.size() && pairs[end].word == pairs[k].word) {
          std::string position;
          PutInt32(position, pairs[end].position);
          listed.Append(position);
          ++end;
        }
        std::string entry(pairs[k].word.data(), kWordKeySize);
        PutInt32(entry, start);
        PutInt32(entry, static_cast<std::int32_t>(end - k));
        entries.Append(entry);
        start += static_cast<std::int32_t>(end - k);
        ++nwords;
        k = end;
      }
    }
    low = high;
  }
  if (!entries.Flush() || !listed.Flush()) return fail(open_failure);
  // The positions follow the words.
  std::string chunk;
  // The list's place depends on the number of entries, known only after the last pass, so it is
  // moved over now, a chunk at a time.
  const std::int64_t total = listed.length();
  for (std::int64_t at = 0; at < total; at += kStreamChunkBytes) {
    chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(kStreamChunkBytes, total - at)));
    if (!positions.ReadAt(at, chunk.data(), chunk.size()) ||
        !out.WriteAt(entries_at + entries.length() + at, chunk.data(), chunk.size()))
      return fail(open_failure);
  }
  std::string head;
  PutInt32(head, nwords);
  PutInt32(head, static_cast<std::int32_t>(members.size()));
  for (std::int32_t m : members) PutInt32(head, m);
  if (!out.WriteAt(0, head.data(), head.size())) return fail(open_failure);
  return true;
}
