/*
 * Turns bytes into groups of four characters and back. The decoding table is built at compile time
 * from the encoding alphabet, so the two directions cannot drift apart. The pad travels through
 * both as the value 64, and Decode64 does not test a check character.
 */
#include "library/base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// One past the largest 6-bit value: it still fits the table's signed char and adds nothing to a
// sum taken modulo 64.
constexpr int kPad = 64;

char Letter(int value) { return value == kPad ? '.' : kAlphabet[value]; }

// Byte to 6-bit value; -1 for a character outside the alphabet.
constexpr std::array<signed char, 256> ValueTable() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  table['.'] = kPad;
  return table;
}
constexpr std::array<signed char, 256> kValues = ValueTable();

}  // namespace

std::size_t Encode64size(std::size_t inbuffsize, bool dochecksum) {
  if (inbuffsize == 0) return 0;
  // Rounds up to whole groups: 4 bytes take 8 characters, or 9 with the check character.
  return (inbuffsize + 2) / 3 * 4 + (dochecksum ? 1 : 0);
}

std::string Encode64(std::string_view inbuff, bool dochecksum) {
  std::string out;
  if (inbuff.empty()) return out;
  out.reserve(Encode64size(inbuff.size(), dochecksum));
  if (dochecksum) out += ' ';  // the check character's place
  int sum = 0;
  auto put = [&](int a, int b, int c, int d) {
    for (int v : {a, b, c, d}) {
      out += Letter(v);
      sum = (sum + v) % 64;
    }
  };
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(inbuff[k]); };
  for (; i + 3 <= inbuff.size(); i += 3) {
    int b0 = byte(i), b1 = byte(i + 1), b2 = byte(i + 2);
    // Bytes 77, 97, 110 become 19, 22, 5, 46, written TWFu; their sum 92 leaves 28, so the check
    // character is c.
    put(b0 >> 2, ((b0 & 3) << 4) + (b1 >> 4), ((b1 & 15) << 2) + (b2 >> 6), b2 & 63);
  }
  if (inbuff.size() - i == 1) {
    int b0 = byte(i);
    put(b0 >> 2, (b0 & 3) << 4, kPad, kPad);
  } else if (inbuff.size() - i == 2) {
    int b0 = byte(i), b1 = byte(i + 1);
    put(b0 >> 2, ((b0 & 3) << 4) + (b1 >> 4), (b1 & 15) << 2, kPad);
  }
  if (dochecksum) out[0] = kAlphabet[sum];
  return out;
}

std::string Decode64(std::string_view inbuff) {
  std::string out;
  out.reserve(inbuff.size() / 4 * 3 + 3);
  auto value = [&](std::size_t k) { return k < inbuff.size() ? kValues[static_cast<unsigned char>(inbuff[k])] : kPad; };
  auto low8 = [](int v) { return static_cast<char>(static_cast<unsigned char>(v & 0xFF)); };
  for (std::size_t i = 0; i < inbuff.size(); i += 4) {
    if (inbuff.size() - i == 1) break;  // six bits hold no byte
    int c1 = value(i), c2 = value(i + 1), c3 = value(i + 2), c4 = value(i + 3);
    out += low8(c1 * 4 + c2 / 16);  // values may be -1: multiply, not shift
    // Pads end only their own group; the loop goes on with the next four characters.
    if (c4 == kPad && c3 == kPad) continue;
    out += low8((c2 % 16) * 16 + c3 / 4);
    if (c4 == kPad) continue;
    out += low8((c3 % 4) * 64 + c4);
  }
  return out;
}
