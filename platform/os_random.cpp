#include "platform/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::uint32_t OsRandom32() {
  std::uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no random source: a predictable key must never be handed out
    got += static_cast<std::size_t>(n);
  }
  return value;
}

}  // namespace

std::uint32_t OsRandomBelow(std::uint32_t bound) {
  // Values in the last partial run of `bound` would favour small results: draw again.
  constexpr std::uint64_t kRange = std::uint64_t{1} << 32;
  std::uint64_t limit = kRange - kRange % bound;
  std::uint64_t value = 0;
  do value = OsRandom32();
  while (value >= limit);
  return static_cast<std::uint32_t>(value % bound);
}
