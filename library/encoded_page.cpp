/*
 * Scrambles a page so that it can be restored from its own content, and restores it.
 * EncodeFileBytes writes a marker, a length field, a header of four texts and the body;
 * UnencryptInputBuffer walks the same parts in the same order. The header uses one fixed scramble
 * because its names must be readable before GenDevEncrypt can derive the ten body codes from them.
 * Decoding then runs the encoding loop again with the codes inverted and reversed by
 * ChangeToUnencrypt. Each step works in place on groups of 4 bytes, and 1 to 3 bytes left over at
 * the end of the header or body stay as they are.
 */
#include "library/encoded_page.h"

#include <algorithm>

#include "core/mystring.h"

namespace {

// IsEncrypted compares against these bytes, so files already encoded are recognised only while
// they stay the same.
constexpr std::uint8_t kMarker[kEncodedMarkerSize] = {0, 1, 0, 0};

// The header length is stored as (3N + 1234567) mod 10^7: invertible, at most 7 digits.
constexpr long kLengthModulus = 10000000;
constexpr long kLengthFactor = 3;
constexpr long kLengthFactorInverse = 6666667;  // 3 * 6666667 = 1 mod 10^7
constexpr long kLengthOffset = 1234567;

// Valid for bits 1 to 8: bit 1 gives 0x01, bit 8 gives 0x80.
std::uint8_t Mask(int bit) { return static_cast<std::uint8_t>(1u << (bit - 1)); }

// The eleven group operations; the pairing of each with its inverse is kInverse.
void ApplyOperation(int code, std::uint8_t* g) {
  // The case numbers and their effects are part of the file format: a change to one makes existing
  // bodies decode differently, and its entry in kInverse must still undo it.
  switch (code) {
    case 1: RotateBytesLeft(g, 4, 1); break;
    case 2: RotateBytesRight(g, 4, 1); break;
    case 3: SwitchBytes(g, 4); break;
    case 4:
      RotateBitsLeft(&g[0]);
      RotateBitsLeft(&g[2]);
      break;
    case 5:
      RotateBitsRight(&g[0]);
      RotateBitsRight(&g[2]);
      break;
    case 6:
      InvertByte(&g[1]);
      InvertByte(&g[3]);
      break;
    case 7:
      FlipBit(&g[0], 3);
      FlipBit(&g[3], 6);
      break;
    case 8:
      FlipBit(&g[1], 2);
      FlipBit(&g[2], 7);
      FlipBit(&g[3], 4);
      break;
    case 9:
      SwitchBitsTwoBytes(&g[0], &g[1], 2, 5);
      SwitchBitsTwoBytes(&g[2], &g[3], 7, 1);
      break;
    case 10:
      SwitchBitsTwoBytes(&g[0], &g[3], 8, 3);
      SwitchBitsTwoBytes(&g[1], &g[2], 4, 6);
      break;
    case 11:
      FlipBit(&g[0], 1);
      FlipBit(&g[1], 4);
      FlipBit(&g[2], 6);
      FlipBit(&g[3], 8);
      InvertByte(&g[2]);
      break;
    default: break;  // 0: no operation
  }
}

// Indexed by operation code. The rotations pair up, 1 with 2 and 4 with 5; the other operations
// undo themselves when applied twice.
constexpr int kInverse[12] = {0, 2, 1, 3, 5, 4, 6, 7, 8, 9, 10, 11};

// UnscrambleHeaderGroup must mirror this step by step, so a change here needs its counterpart
// there.
void ScrambleHeaderGroup(std::uint8_t* g) {
  InvertByte(&g[1]);
  RotateBytesLeft(g, 4, 1);
  SwitchBytes(g, 4);
  InvertByte(&g[3]);
  FlipBit(&g[2], 5);
  SwitchBitsTwoBytes(&g[0], &g[2], 3, 7);
}

// Takes the scrambling steps in reverse order; only the byte rotation needs a different call, as
// the other steps are their own inverses.
void UnscrambleHeaderGroup(std::uint8_t* g) {
  SwitchBitsTwoBytes(&g[0], &g[2], 3, 7);
  FlipBit(&g[2], 5);
  InvertByte(&g[3]);
  SwitchBytes(g, 4);
  RotateBytesRight(g, 4, 1);
  InvertByte(&g[1]);
}

// The pointer holds only until the string grows or is reassigned, so callers take it after their
// last append.
std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

}  // namespace

int GetBitValue(const std::uint8_t* byteptr, int bitnum) { return (*byteptr & Mask(bitnum)) ? 1 : 0; }

void PutBitValue(std::uint8_t* byteptr, int bitnum, int val) {
  if (val) *byteptr = static_cast<std::uint8_t>(*byteptr | Mask(bitnum));
  else *byteptr = static_cast<std::uint8_t>(*byteptr & ~Mask(bitnum));
}

// Both bits are read before either is written; otherwise the second write would copy a bit already
// replaced.
void SwitchBitsTwoBytes(std::uint8_t* byte1, std::uint8_t* byte2, int bit1, int bit2) {
  int v1 = GetBitValue(byte1, bit1), v2 = GetBitValue(byte2, bit2);
  PutBitValue(byte1, bit1, v2);
  PutBitValue(byte2, bit2, v1);
}

void FlipBit(std::uint8_t* byte, int bit) { *byte = static_cast<std::uint8_t>(*byte ^ Mask(bit)); }
void InvertByte(std::uint8_t* byte) { *byte = static_cast<std::uint8_t>(~*byte); }

// The top bit comes back as the lowest, and the cast drops what was shifted beyond eight bits:
// 0x81 becomes 0x03.
void RotateBitsLeft(std::uint8_t* byteptr) { *byteptr = static_cast<std::uint8_t>((*byteptr << 1) | (*byteptr >> 7)); }

void RotateBitsRight(std::uint8_t* byteptr) { *byteptr = static_cast<std::uint8_t>((*byteptr >> 1) | (*byteptr << 7)); }

void SwitchBytes(std::uint8_t* bytes, int number) { std::reverse(bytes, bytes + number); }

void RotateBytesLeft(std::uint8_t* bytes, int number, int shiftnumber) {
  // Also keeps the modulo below from dividing by zero.
  if (number <= 0) return;
  std::rotate(bytes, bytes + (shiftnumber % number), bytes + number);
}

void RotateBytesRight(std::uint8_t* bytes, int number, int shiftnumber) {
  if (number <= 0) return;
  // A right rotation is the left rotation by the remainder: 1 to the right in a group of 4 is 3 to
  // the left. A full turn passes 4, which the left rotation reduces to 0.
  RotateBytesLeft(bytes, number, number - (shiftnumber % number));
}

void WriteEncryptedHeader(std::string& out) { out.append(reinterpret_cast<const char*>(kMarker), kEncodedMarkerSize); }

short IsEncrypted(std::string_view bytes) {
  if (bytes.size() < kEncodedMarkerSize) return 0;
  return std::equal(kMarker, kMarker + kEncodedMarkerSize, reinterpret_cast<const std::uint8_t*>(bytes.data())) ? 1 : 0;
}

bool EncryptHeader(std::string& out, std::string_view productname, std::string_view message, std::string_view identity,
                   std::string_view enctype) {
  std::string header;
  for (std::string_view part : {productname, message, identity, enctype}) {
    // Each text is cut at its first zero byte, since a zero byte is what separates the four parts
    // when they are read back.
    header.append(part.substr(0, part.find('\0')));
    header.push_back('\0');
  }
  long n = static_cast<long>(header.size());
  if (n >= kLengthModulus) return false;
  // A header of 20 bytes is stored as 20 * 3 + 1234567 = 1234627. The size check above keeps the
  // number unique, as lengths a modulus apart would be stored alike.
  long stored = (n * kLengthFactor + kLengthOffset) % kLengthModulus;
  std::string field = std::to_string(stored);
  // At most 7 digits in 8 bytes leave at least one zero byte after the number.
  field.resize(kEncodedLengthFieldSize, '\0');
  out += field;
  for (std::size_t i = 0; i + 4 <= header.size(); i += 4) ScrambleHeaderGroup(Bytes(header) + i);
  out += header;
  return true;
}

std::optional<EncodedHeader> UnencryptHeader(std::string_view file, std::size_t offset, std::size_t* body_offset) {
  // The offset is compared first because the unsigned subtraction would wrap round for an offset
  // past the end.
  if (offset > file.size() || file.size() - offset < kEncodedLengthFieldSize) return std::nullopt;
  std::string_view field = file.substr(offset, kEncodedLengthFieldSize);
  long stored = 0;
  std::size_t digits = 0;
  while (digits < field.size() && IsAsciiDigit(static_cast<unsigned char>(field[digits]))) {
    stored = stored * 10 + (field[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > 7) return std::nullopt;
  for (std::size_t i = digits; i < field.size(); ++i)
    if (field[i] != '\0') return std::nullopt;
  // A stored number below the offset makes the remainder negative in C++, so the modulus is added
  // before reducing again.
  long n = ((stored - kLengthOffset) % kLengthModulus + kLengthModulus) % kLengthModulus;
  // Undoes the factor: 1234627 leaves 60, and 60 * 6666667 = 400000020, which is 20 modulo 10^7.
  // The product can exceed 32 bits, hence long long.
  n = static_cast<long>((static_cast<long long>(n) * kLengthFactorInverse) % kLengthModulus);
  std::size_t start = offset + kEncodedLengthFieldSize;
  if (static_cast<std::size_t>(n) > file.size() - start) return std::nullopt;
  std::string header(file.substr(start, static_cast<std::size_t>(n)));
  for (std::size_t i = 0; i + 4 <= header.size(); i += 4) UnscrambleHeaderGroup(Bytes(header) + i);
  std::string parts[4];
  std::size_t pos = 0;
  for (auto& part : parts) {
    std::size_t end = header.find('\0', pos);
    if (end == std::string::npos) return std::nullopt;
    part = header.substr(pos, end - pos);
    pos = end + 1;
  }
  // The fourth terminator must be the header's last byte; anything after it marks the header as
  // damaged.
  if (pos != header.size()) return std::nullopt;
  *body_offset = start + static_cast<std::size_t>(n);
  return EncodedHeader{parts[0], parts[1], parts[2], parts[3]};
}

// Case and punctuation in the names have no influence, and each code falls in 0 to 11. For the
// single letter "a" the first sum is 31 + 65 = 96, giving code 0, and the second is 62 + 65 * 8 +
// 1 = 583, giving code 7. The arithmetic must stay exactly as it is, or bodies encoded earlier no
// longer decode.
void GenDevEncrypt(EncodeCodes& encnumbers, std::string_view productname, std::string_view devnum) {
  std::string letters;
  for (std::string_view text : {productname, devnum})
    for (char c : text)
      if (IsAsciiAlnum(static_cast<unsigned char>(c))) letters.push_back(AsciiUpper(c));
  for (std::size_t i = 0; i < encnumbers.size(); ++i) {
    unsigned long sum = 31 * (i + 1);
    for (std::size_t j = 0; j < letters.size(); ++j)
      sum += static_cast<unsigned char>(letters[j]) * (j + 1 + 7 * i) + (sum >> 5);
    encnumbers[i] = static_cast<int>(sum % 12);
  }
}

void ChangeToUnencrypt(EncodeCodes& whichones) {
  // The last operation applied has to be undone first, so codes ending in 1, 4 turn into a list
  // starting 5, 2. A code out of range becomes 0, which ApplyOperation likewise ignores.
  for (int& code : whichones) code = kInverse[(code >= 0 && code < 12) ? code : 0];
  std::reverse(whichones.begin(), whichones.end());
}

// All ten operations run on one group before the next. With a length of 10, bytes 0 to 7 change
// and the last two do not.
void EncryptBuffer(std::uint8_t* bytes, std::size_t length, const EncodeCodes& whichones) {
  for (std::size_t i = 0; i + 4 <= length; i += 4)
    for (int code : whichones) ApplyOperation(code, bytes + i);
}

// Expects codes already passed through ChangeToUnencrypt; with the encoding codes it would
// scramble a second time.
void UnencryptBuffer(std::uint8_t* bytes, std::size_t length, const EncodeCodes& whichones) {
  EncryptBuffer(bytes, length, whichones);
}

// Answers 1 as soon as one ASCII letter or digit is found, 0 for an empty name.
int checkalnum(std::string_view name) {
  for (char c : name)
    if (IsAsciiAlnum(static_cast<unsigned char>(c))) return 1;
  return 0;
}

std::optional<std::string> EncodeFileBytes(std::string_view plain, std::string_view productname,
                                           std::string_view message, std::string_view identity) {
  std::string out;
  WriteEncryptedHeader(out);
  if (!EncryptHeader(out, productname, message, identity, "1")) return std::nullopt;
  EncodeCodes codes{};
  GenDevEncrypt(codes, productname, identity);
  // Taken before the body is appended, so that scrambling starts right after the header and leaves
  // the marker and length field readable.
  std::size_t body = out.size();
  out.append(plain);
  // Blocks of 1000 bytes are whole groups, so one pass over the body scrambles every block.
  EncryptBuffer(Bytes(out) + body, plain.size(), codes);
  return out;
}

std::optional<std::string> UnencryptInputBuffer(std::string_view file) {
  if (!IsEncrypted(file)) return std::nullopt;
  std::size_t body = 0;
  auto header = UnencryptHeader(file, kEncodedMarkerSize, &body);
  if (!header) return std::nullopt;
  EncodeCodes codes{};
  // Must receive the two names in the same order as EncodeFileBytes passes them, since a letter's
  // position weighs in the sums.
  GenDevEncrypt(codes, header->productname, header->identity);
  ChangeToUnencrypt(codes);
  std::string page(file.substr(body));
  UnencryptBuffer(Bytes(page), page.size(), codes);
  return page;
}
