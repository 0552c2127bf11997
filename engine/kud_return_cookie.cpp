#include "engine/kud_return_cookie.h"

#include <cstdlib>
#include <string_view>

#include "core/mystring.h"
#include "core/output.h"
#include "core/session.h"
#include "engine/engine_state.h"
#include "engine/session_link.h"

namespace {

constexpr std::string_view kPrefix = "karviskud";

std::string CookieName(const Session& session) {
  return std::string(kPrefix) + session.cachesubdir + "_" + session.uid;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The CGI directory as a cookie path; "/" when it holds anything a header's value cannot.
std::string CookiePath(const EngineLinks& links) {
  for (char c : links.cgidir)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && std::string_view("/._~-").find(c) == std::string_view::npos)
      return "/";
  return links.cgidir + "/";
}

}  // namespace

void TakeKudCookies(EngineStart& start) {
  const char* header = ourGetenv("HTTP_COOKIE");
  if (!header) return;
  std::string rest;
  bool taken = false;
  std::string_view text = header;
  while (!text.empty()) {
    std::size_t end = std::min(text.find(';'), text.size());
    std::string_view pair = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    std::size_t equals = pair.find('=');
    if (pair.substr(0, kPrefix.size()) == kPrefix && equals != std::string_view::npos) {
      start.kud_cookies.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
      taken = true;
    } else if (!pair.empty()) {
      if (!rest.empty()) rest += "; ";
      rest += pair;
    }
  }
  if (!taken) return;
  if (rest.empty()) ::unsetenv("HTTP_COOKIE");
  else ::setenv("HTTP_COOKIE", rest.c_str(), 1);
}

std::string NewKudReturnSecret() {
  return std::to_string(make_rand()) + std::to_string(make_rand()) + std::to_string(make_rand());
}

void AddKudCookieLine(Output& output, const EngineLinks& links, const Session& session, const std::string& secret) {
  // Lax, not Strict: the sub-application's pages have no origin, so a browser sends a Strict
  // cookie with nothing they start, and a Lax one only with a top-level GET (a link, a redirect),
  // never with what a script fetches or a frame loads.
  output.engine_header_lines += "Set-Cookie: " + CookieName(session) + "=" + secret + "; Path=" + CookiePath(links) +
                                "; HttpOnly; SameSite=Lax\n";
}

bool KudCookieProves(const EngineStart& start, const Session& session, const std::string& expected) {
  if (expected.empty()) return false;
  const std::string name = CookieName(session);
  bool proven = false;
  for (const auto& [cookie, value] : start.kud_cookies) {
    if (cookie != name || value.size() != expected.size()) continue;
    // Every byte is compared: how long the comparison takes says nothing of the secret.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < value.size(); ++i) differ |= static_cast<unsigned char>(value[i] ^ expected[i]);
    proven = proven || differ == 0;
  }
  return proven;
}
