/*
 * Writes and reads counts as printable bytes, either one digit or an escape followed by five
 * base-94 digits, highest first. Both writers share Encode, and the FILE reader collects its bytes
 * and passes them to the ByteReader form, so there is one encoder and one decoder. ReadTableSize
 * builds on them to size a table before its cells are read.
 */
#include "core/int_string.h"

#include "core/data.h"

namespace {

// Digits 0 to 93 become bytes 32 to 125, and the escape '~' is 126, so a lead byte is never
// ambiguous.
constexpr int kBase = 94;
constexpr int kOffset = 32;
constexpr unsigned char kEscape = '~';

// A stored digit 0..93, or -1.
int Digit(unsigned char byte) { return byte >= kOffset && byte < kOffset + kBase ? byte - kOffset : -1; }

void Encode(std::int64_t val, char (&bytes)[6], std::size_t* length) {
  // Values out of range are clamped, not refused. As an example, 100 is 1 * 94 + 6: '~', three
  // spaces for the zero digits, then '!' and '&'.
  if (val < 0) val = 0;
  if (val > kIntStringMax) val = kIntStringMax;
  if (val < kBase) {
    bytes[0] = static_cast<char>(val + kOffset);
    *length = 1;
    return;
  }
  bytes[0] = static_cast<char>(kEscape);
  for (int i = 5; i >= 1; --i) {
    bytes[i] = static_cast<char>(val % kBase + kOffset);
    val /= kBase;
  }
  *length = 6;
}

}  // namespace

bool ByteReader::Take(std::size_t n, std::string_view* out) {
  if (n > remaining()) return false;
  *out = bytes.substr(pos, n);
  pos += n;
  return true;
}

void WriteIntString(std::int64_t val, std::string& out) {
  char bytes[6];
  std::size_t length = 0;
  Encode(val, bytes, &length);
  out.append(bytes, length);
}

int WriteIntString(std::int64_t val, std::FILE* outfile) {
  char bytes[6];
  std::size_t length = 0;
  Encode(val, bytes, &length);
  return std::fwrite(bytes, 1, length, outfile) == length ? 1 : 0;
}

std::int64_t ReadIntString(ByteReader& in) {
  std::string_view first;
  if (!in.Take(1, &first)) return -1;
  unsigned char lead = static_cast<unsigned char>(first[0]);
  if (lead != kEscape) return Digit(lead);
  std::string_view digits;
  if (!in.Take(5, &digits)) return -1;
  std::int64_t val = 0;
  for (char c : digits) {
    int d = Digit(static_cast<unsigned char>(c));
    if (d < 0) return -1;
    val = val * kBase + d;
  }
  return val;
}

std::int64_t ReadIntString(std::FILE* infile) {
  char bytes[6];
  int c = std::fgetc(infile);
  if (c == EOF) return -1;
  bytes[0] = static_cast<char>(c);
  std::size_t length = 1;
  // A short read leaves fewer than six bytes, so the Take of five digits fails and the result is
  // -1.
  if (static_cast<unsigned char>(c) == kEscape) length += std::fread(bytes + 1, 1, 5, infile);
  ByteReader in{std::string_view(bytes, length)};
  return ReadIntString(in);
}

Data* ReadTableSize(ByteReader& in, std::size_t* cells) {
  std::int64_t cols = ReadIntString(in);
  std::int64_t rows = ReadIntString(in);
  // Failed reads arrive as -1 and are refused here. The limits come before the product below,
  // which two unbounded counts could overflow.
  if (cols < 0 || rows < 0 || cols > kMaxCols || rows > kMaxRows) return nullptr;
  if (static_cast<std::uint64_t>(cols * rows) > in.remaining()) return nullptr;
  *cells = static_cast<std::size_t>(cols * rows);
  Data* table = DataCreateText();
  DataMakeRowsAndCols(table, static_cast<int>(cols), static_cast<int>(rows));
  assert(HoldsItsCells(table) && table->text.size() >= *cells);  // the readers fill `cells` of them
  return table;
}
