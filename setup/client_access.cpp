// Who may use the wizard: it installs programs and shows the staff password, so only this
// machine, and the addresses the owner lists in SetupAllow (comma-separated) in karvis.conf
// beside the program; and only under a name of this machine, or one SetupAllow lists.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/mystring.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

bool IsLoopback(const std::string& addr) {
  std::string a = addr;
  if (a.rfind("::ffff:", 0) == 0) a.erase(0, 7);
  return a == "::1" || a.rfind("127.", 0) == 0;
}

// The host and port of an Origin or Referer value: what follows "scheme://" up to the next '/'.
std::string_view Authority(std::string_view url) {
  std::size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  url.remove_prefix(start + 3);
  return url.substr(0, url.find('/'));
}

// One of the comma-separated entries of SetupAllow, letter case aside.
bool SetupAllowLists(const ConfFile& own_conf, std::string_view value) {
  std::string allowed = own_conf.Get("SetupAllow");
  std::string_view rest = allowed;
  while (!value.empty()) {
    std::size_t comma = rest.find(',');
    if (EqualsIgnoreCase(rest.substr(0, comma), value)) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// An address of this machine as written in a Host header: 127.x.x.x, ::1 (or ::ffff:127.x.x.x).
bool IsLoopbackLiteral(const std::string& name) {
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// The name of a Host header without its port ("[::1]:8080" is "::1"); empty when malformed.
std::string HostName(std::string_view host) {
  std::string_view name, port;
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return "";
    name = host.substr(1, close - 1);
    port = host.substr(close + 1);
  } else {
    std::size_t colon = host.find(':');
    name = host.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    if (name.find(':') != std::string_view::npos) return "";
  }
  if (!port.empty()) {
    if (port[0] != ':') return "";
    for (char c : port.substr(1))
      if (!IsAsciiDigit(static_cast<unsigned char>(c))) return "";
  }
  return std::string(name);
}

}  // namespace

bool HostAllowed(const char* host, const ConfFile& own_conf) {
  std::string name = HostName(host ? host : "");
  if (name.empty()) return false;
  return IsLoopbackLiteral(name) || EqualsIgnoreCase(name, "localhost") || SetupAllowLists(own_conf, name);
}

std::vector<std::string> HostValues(char** env) {
  std::vector<std::string> values;
  constexpr std::string_view kKey = "HTTP_HOST=";
  for (char** e = env; e && *e; ++e)
    if (std::string_view(*e).substr(0, kKey.size()) == kKey) values.emplace_back(*e + kKey.size());
  return values;
}

std::string HostAndPort(std::string_view host, std::string_view default_port) {
  std::string name = HostName(host);
  if (name.empty()) return "";
  std::size_t close = host[0] == '[' ? host.find(']') : 0;
  std::size_t colon = host.find(':', close);
  std::string_view port = colon == std::string_view::npos ? default_port : host.substr(colon + 1);
  if (port.empty()) return "";
  for (char c : port)
    if (!IsAsciiDigit(static_cast<unsigned char>(c))) return "";
  // Leading zeros aside, so that "080" is port 80.
  while (port.size() > 1 && port[0] == '0') port.remove_prefix(1);
  std::string out = name.find(':') == std::string::npos ? name : "[" + name + "]";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out + ":" + std::string(port);
}

std::string PostFromThisSite(const char* origin, const char* referer, const std::string& host) {
  for (const char* value : {origin, referer}) {
    if (!value) continue;
    // A browser names the page that sent the form; another site's page (or none, "null") installs nothing.
    std::string_view url = value;
    std::string_view scheme = url.substr(0, url.find("://"));
    std::string_view default_port = EqualsIgnoreCase(scheme, "https")  ? "443"
                                    : EqualsIgnoreCase(scheme, "http") ? "80"
                                                                       : "";
    std::string from = HostAndPort(Authority(url), default_port);
    if (host.empty() || from != host)
      return "The form was sent from " + (from.empty() ? std::string("no site") : "a page of " + from) +
             " to the host " + (host.empty() ? std::string("that the request does not name") : host) +
             ": nothing is done";
  }
  return "";
}

bool ClientAllowed(const char* remote_addr, const ConfFile& own_conf) {
  if (!remote_addr || !*remote_addr) return false;
  std::string addr = remote_addr;
  return IsLoopback(addr) || SetupAllowLists(own_conf, addr);
}

}  // namespace norvane
