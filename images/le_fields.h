// Little-endian fields of the GIF file and of the image record of the session file, read from
// bytes without ever passing their end and appended to a string.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct LeReader {
  std::string_view bytes;
  std::size_t pos = 0;
  bool ok = true;  // false once a read ran past the end; every later read gives 0

  std::size_t remaining() const {
    assert(pos <= bytes.size());
    return ok ? bytes.size() - pos : 0;
  }
  bool AtEnd() const { return remaining() == 0; }
  std::string_view Take(std::size_t n) {
    assert(pos <= bytes.size());
    if (!ok || n > bytes.size() - pos) {
      ok = false;
      return {};
    }
    std::string_view out = bytes.substr(pos, n);
    pos += n;
    return out;
  }
  std::uint8_t U8() {
    std::string_view b = Take(1);
    return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
  }
  std::uint16_t U16() {
    std::string_view b = Take(2);
    if (b.empty()) return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8);
  }
  std::int32_t I32() {
    std::string_view b = Take(4);
    if (b.empty()) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[i]);
    return static_cast<std::int32_t>(v);
  }
  double F64() {
    std::string_view b = Take(8);
    if (b.empty()) return 0;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[i]);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
};

inline void PutU8(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF); }
inline void PutU16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutI32(std::string& out, std::int32_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
inline void PutF64(std::string& out, double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
