// Integers and doubles in the database files: explicit little-endian fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// The shifts fix the byte order whatever the machine's own: 258 (0x102) is appended as 02 01 00
// 00, and -1 as four ff bytes.
inline void PutInt32(std::string& out, std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
}
inline void StoreInt32(char* at, std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}
inline std::uint32_t LoadUint32(const char* at) {
  std::uint32_t u = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bytes already
  // gathered.
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(at[i]);
  return u;
}
inline std::int32_t LoadInt32(const char* at) { return static_cast<std::int32_t>(LoadUint32(at)); }

inline void StoreDouble(char* at, double value) {
  std::uint64_t u;
  // Copying the bytes keeps the exact bit pattern, which a conversion to an integer would round.
  std::memcpy(&u, &value, 8);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}
inline double LoadDouble(const char* at) {
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(at[i]);
  double value;
  std::memcpy(&value, &u, 8);
  return value;
}
