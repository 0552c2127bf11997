// A group field's word sub-index written for the records an index build adds, in memory that
// does not grow with the records: the words are taken a range of their first two characters
// at a time, each range in one pass over the records, and the positions go through a
// temporary file until the words before them are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/word_subindex.h"

struct Database;
struct Errors;

// What the records N..N+M-1 give the group field of `members`, beside `old_words` (positions
// below N): the count of their words; false with the message in errors on a read failure.
bool CountNewWords(Database& db, Errors& errors, const std::vector<std::int32_t>& members, std::int64_t N,
                   std::int64_t M, std::int64_t* count);
// Writes the word sub-index of the old words and those of the records N..N+M-1 to `built`, as
// WordIndexBytes lays it out; false with the message in errors.
bool WriteWordSubIndex(Database& db, Errors& errors, const std::vector<std::int32_t>& members,
                       const std::vector<WordEntry>& old_words, std::int64_t N, std::int64_t M,
                       const std::string& built);
