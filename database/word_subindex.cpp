/*
 * Reads and writes the sub-index layout: two counts, the member numbers, a 16-byte entry for each
 * word, then one shared list of positions. An entry is the 8 bytes of the word, the index of its
 * first position in the list, and how many it has. With 2 members and 3 words the entries begin at
 * byte 16 and the list at byte 64.
 */
#include "database/word_subindex.h"

#include "database/db_state.h"
#include "database/le_fields.h"
#include "platform/files.h"

bool ReadWordIndex(const std::string& path, std::vector<std::int32_t>* members, std::vector<WordEntry>* words) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() < 8) return false;
  const std::int32_t nwords = LoadInt32(bytes.data()), nmembers = LoadInt32(bytes.data() + 4);
  if (nwords < 0 || nmembers < 0 || nmembers > kMaxGroupMembers) return false;
  const std::size_t entries = 8 + 4 * static_cast<std::size_t>(nmembers);
  const std::size_t list = entries + 16 * static_cast<std::size_t>(nwords);
  if (list > bytes.size()) return false;
  members->clear();
  for (std::int32_t m = 0; m < nmembers; ++m) members->push_back(LoadInt32(bytes.data() + 8 + 4 * m));
  words->clear();
  for (std::int32_t k = 0; k < nwords; ++k) {
    const char* e = bytes.data() + entries + 16 * static_cast<std::size_t>(k);
    WordEntry w{std::string(e, 8), {}};
    const std::int32_t start = LoadInt32(e + 8), count = LoadInt32(e + 12);
    // start counts positions, not bytes, hence the factor of 4. A failure here returns with
    // members and some words already filled in, so the caller must not use them.
    if (start < 0 || count < 0 ||
        list + 4 * (static_cast<std::size_t>(start) + static_cast<std::size_t>(count)) > bytes.size())
      return false;
    for (std::int32_t p = 0; p < count; ++p)
      w.positions.push_back(
          LoadInt32(bytes.data() + list + 4 * (static_cast<std::size_t>(start) + static_cast<std::size_t>(p))));
    words->push_back(std::move(w));
  }
  return true;
}

std::string WordIndexBytes(const std::vector<std::int32_t>& members, const std::vector<WordEntry>& words) {
  std::string out;
  PutInt32(out, static_cast<std::int32_t>(words.size()));
  PutInt32(out, static_cast<std::int32_t>(members.size()));
  for (std::int32_t m : members) PutInt32(out, m);
  std::int32_t start = 0;
  for (const auto& w : words) {
    // Each word must be exactly 8 bytes, because the reader steps through the entries 16 bytes at
    // a time.
    out += w.word;
    PutInt32(out, start);
    PutInt32(out, static_cast<std::int32_t>(w.positions.size()));
    start += static_cast<std::int32_t>(w.positions.size());
  }
  for (const auto& w : words)
    for (std::int32_t p : w.positions) PutInt32(out, p);
  return out;
}
