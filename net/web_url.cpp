/*
 * Cuts a URL from left to right with one index that moves past the scheme, the host and the port;
 * what remains is the path. Each part is checked for length before use, and the first failure
 * returns its message. The host is stored before the port and path are checked, so a failed call
 * can leave the output partly changed.
 */
#include "net/web_url.h"

#include "core/mystring.h"

namespace {

constexpr std::size_t kMaxPart = 79;
constexpr std::size_t kMaxPath = 256;

bool HostCharacter(unsigned char c) { return IsAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; }

}  // namespace

std::string ParseWebUrl(std::string_view url, WebUrl* out) {
  std::size_t at = 0;
  if (std::size_t mark = url.find("://"); mark != std::string_view::npos) {
    if (mark > kMaxPart) return "Service too long";
    if (mark > 0 && !EqualsIgnoreCase(url.substr(0, mark), "http")) return "Service is not http";
    at = mark + 3;
  }
  std::size_t host_end = url.find_first_of("/:\\", at);
  if (host_end == std::string_view::npos) host_end = url.size();
  for (std::size_t i = at; i < host_end; ++i) {
    if (i - at >= kMaxPart) return "Domain name too long";
    if (!HostCharacter(url[i])) return "Bad character in domain name";
  }
  out->host = std::string(url.substr(at, host_end - at));
  at = host_end;
  out->port = 80;
  if (at < url.size() && url[at] == ':') {
    std::size_t port_end = url.find_first_of("/\\", ++at);
    if (port_end == std::string_view::npos) port_end = url.size();
    if (port_end - at > kMaxPart) return "Port number too long";
    if (port_end > at) {
      // Modulo 65536 digit by digit: a long digit string does not overflow.
      long value = 0;
      // Reading stops at the first character that is no digit. For 65616 the value runs 6, 65,
      // 656, 6561 and then 65616 % 65536 = 80.
      for (std::size_t i = at; i < port_end && IsAsciiDigit(url[i]); ++i) value = (value * 10 + (url[i] - '0')) % 65536;
      out->port = static_cast<int>(value);
    }
    at = port_end;
  }
  if (url.size() - at > kMaxPath) return "File name too long";
  out->path = at < url.size() ? std::string(url.substr(at)) : "/";
  return "";
}
