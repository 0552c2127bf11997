// A group field's word sub-index file <db>-<FIELD>.idx: its member fields, then its words in
// order, each with the positions of the indexed records that hold it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WordEntry {
  std::string word;  // 8 bytes
  std::vector<std::int32_t> positions;
};

// False when the file is missing or its counts do not fit its bytes.
bool ReadWordIndex(const std::string& path, std::vector<std::int32_t>* members, std::vector<WordEntry>* words);
std::string WordIndexBytes(const std::vector<std::int32_t>& members, const std::vector<WordEntry>& words);
