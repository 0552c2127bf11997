#include "platform/password_hash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

// crypt_data is 32 KB: on the heap, zeroed as crypt_r asks before its first use.
std::unique_ptr<crypt_data> FreshCryptData() {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  return data;
}

// crypt(3) marks a failure with a text that begins with '*'.
bool IsHash(const char* text) { return text && text[0] == '$'; }

// The hash under the method `prefix` names (nullptr: the strongest), with a fresh salt.
std::string HashWith(const char* prefix, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "";
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: crypt_gensalt draws its own from the operating system.
  if (!crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting)) return "";
  auto data = FreshCryptData();
  const char* hash = crypt_r(std::string(text).c_str(), setting, data.get());
  return IsHash(hash) ? hash : "";
}

}  // namespace

std::string PasswordHash(std::string_view password) { return HashWith(nullptr, password); }

std::string TokenHash(std::string_view token) { return HashWith("$6$", token); }

bool PasswordMatchesHash(std::string_view password, std::string_view stored) {
  if (stored.empty() || stored[0] != '$' || password.find('\0') != std::string_view::npos ||
      stored.find('\0') != std::string_view::npos)
    return false;
  auto data = FreshCryptData();
  std::string setting(stored);
  const char* again = crypt_r(std::string(password).c_str(), setting.c_str(), data.get());
  if (!IsHash(again) || std::strlen(again) != stored.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) differ |= static_cast<unsigned char>(again[i] ^ stored[i]);
  return differ == 0;
}
