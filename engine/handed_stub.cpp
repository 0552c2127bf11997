#include "engine/handed_stub.h"

#include "core/int_string.h"
#include "core/variable_file.h"

namespace {
constexpr std::string_view kNewHost = "newhost=";
}

void WriteHandedStub(std::string& out, std::string_view key, std::string_view host, std::string_view kept) {
  WriteMovedSessionStub(out, key, host);
  out.append(kept);
}

bool ReadHandedStub(std::string_view bytes, HandedStub* stub) {
  ByteReader in{bytes};
  std::string_view key;
  if (!in.Take(kSessionKeySize, &key) || ReadIntString(in) != 0) return false;
  std::string_view rest = bytes.substr(in.pos);
  if (rest.substr(0, kNewHost.size()) != kNewHost) return false;
  rest.remove_prefix(kNewHost.size());
  std::size_t slash = rest.find('/');
  stub->host = rest.substr(0, slash);
  stub->kept = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return true;
}
