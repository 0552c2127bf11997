// The history index (.a): its integers, and the limits of a page view's record that a lookup
// accepts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Limits of a page view's index record that a lookup accepts, which the save keeps to: it
// refuses a page whose records are longer, and every count within that length is taken, since
// no record is shorter than its code, separators, two digits and line feed.
constexpr long kMaxRecordOffset = 1000000;
constexpr long kMaxRecordLength = 10000000;
constexpr long kShortestRecord = 12;
constexpr long kMaxRecordCount = kMaxRecordLength / kShortestRecord;

// Index integers: signed 32-bit, least significant byte first.
void AppendInt32(std::string& out, long value);
long Int32At(std::string_view bytes, std::size_t at);
bool ReadInt32(std::FILE* f, long* value);
