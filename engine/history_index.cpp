/*
 * Turns index integers into four bytes and back, in strings and from files.
 */
#include "engine/history_index.h"

#include <cassert>
#include <cstdint>

void AppendInt32(std::string& out, long value) {
  // 1000000 is 0x000F4240 and goes out as 40 42 0F 00.
  auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

long Int32At(std::string_view bytes, std::size_t at) {
  assert(at <= bytes.size() && bytes.size() - at >= 4);  // the callers read only entries the index holds
  // Without the unsigned char step, a byte from 0x80 up could sign-extend over the higher bytes.
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

bool ReadInt32(std::FILE* f, long* value) {
  char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *value = Int32At(std::string_view(b, 4), 0);
  return true;
}
