/*
 * Takes in a form body under a size and a time limit and finds fields in it. Read, or the
 * constructor, leaves the bytes still encoded in raw_, and each Field call scans them from the
 * start. After a false Read raw_ has not been cut to what arrived, so its fields must not be used.
 */
#include "setup/form_text.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace norvane {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, '/'. A broken or cut-off escape such as "%4" is copied as it
      // stands.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool FormText::Read(long length, int fd) {
  raw_.clear();
  long want = length < 0 ? 0 : (length > kFormLimit ? kFormLimit : length);
  raw_.resize(static_cast<std::size_t>(want));
  // One deadline covers the whole body, so a sender that trickles single bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFormSeconds);
  std::size_t got = 0;
  while (got < raw_.size()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd input{fd, POLLIN, 0};
    int ready = ::poll(&input, 1, static_cast<int>(left.count()));
    if (ready == 0) return false;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    ssize_t n = ::read(fd, raw_.data() + got, raw_.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of input or a read error keeps what has come and still returns true.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  raw_.resize(got);
  return true;
}

std::string FormText::Field(std::string_view name_with_equals) const {
  std::string_view name = name_with_equals;
  if (!name.empty() && name.back() == '=') name.remove_suffix(1);
  std::string_view rest(raw_);
  for (;;) {
    std::size_t amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    std::size_t eq = piece.find('=');
    // A piece without '=' never matches, even when it is the name itself.
    if (eq != std::string_view::npos && UrlDecode(piece.substr(0, eq)) == name) {
      std::string value = UrlDecode(piece.substr(eq + 1));
      std::size_t start = 0;
      while (start < value.size() && value[start] == ' ') ++start;
      return value.substr(start);
    }
    if (amp == std::string_view::npos) return "NOK";
    rest.remove_prefix(amp + 1);
  }
}

}  // namespace norvane
