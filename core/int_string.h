// IntString: the counter and length encoding of the session files and member-host replies, and
// the bounded reader their parsers share.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct Data;

// The largest value an IntString holds: five base-94 digits.
constexpr std::int64_t kIntStringMax = 94LL * 94 * 94 * 94 * 94 - 1;

// Bytes read front to back; no read goes past the end.
struct ByteReader {
  std::string_view bytes;
  std::size_t pos = 0;

  std::size_t remaining() const {
    assert(pos <= bytes.size());
    return bytes.size() - pos;
  }
  // The next n bytes, or false (and nothing taken) when fewer remain.
  bool Take(std::size_t n, std::string_view* out);
};

void WriteIntString(std::int64_t val, std::string& out);
int WriteIntString(std::int64_t val, std::FILE* outfile);  // 0 on a failed write
// The value, or -1 at the end of the bytes or for a byte outside the code range.
std::int64_t ReadIntString(ByteReader& in);
std::int64_t ReadIntString(std::FILE* infile);

// A text table's column and row counts, bounded by the table limits and by the bytes left
// (every cell takes at least one byte): a new empty table of that size, or null. *cells is the
// number of cells that follow (0 when either count is 0; the table is then kept at least 1 x 1).
Data* ReadTableSize(ByteReader& in, std::size_t* cells);
