/*
 * Writes and parses the text that tells where a session went. Both writers share one optional
 * count field, and ReadHandedStub takes off the key and a zero, then leaves the rest to
 * ReadNewHost. The views put into a HandedStub point into the caller's bytes, which must outlive
 * it.
 */
#include "engine/handed_stub.h"

#include "core/int_string.h"
#include "core/variable_file.h"

namespace {
constexpr std::string_view kNewHost = "newhost=";
// Before the count: a byte no IntString begins with, so that a stub that states none still reads
// as it did.
constexpr char kCountMark = '\x01';
}  // namespace

namespace {
void WriteCount(std::string& out, std::int64_t count) {
  if (count <= 0) return;
  out += kCountMark;
  WriteIntString(count, out);
}
}  // namespace

void WriteNewHost(std::string& out, std::string_view host, std::int64_t count) {
  out += kNewHost;
  out += host;
  out += '/';
  WriteCount(out, count);
}

void WriteHandedStub(std::string& out, std::string_view key, std::string_view host, std::int64_t count,
                     std::string_view kept) {
  WriteMovedSessionStub(out, key, host);
  WriteCount(out, count);
  out.append(kept);
}

bool ReadNewHost(std::string_view text, HandedStub* stub) {
  if (text.substr(0, kNewHost.size()) != kNewHost) return false;
  text.remove_prefix(kNewHost.size());
  std::size_t slash = text.find('/');
  stub->host = text.substr(0, slash);
  stub->count = 0;
  stub->kept = std::string_view();
  // Without a slash the whole rest is the host, with no count and nothing kept.
  if (slash == std::string_view::npos) return true;
  ByteReader in{text, slash + 1};
  // Without the mark, everything after the slash is kept bytes and the count stays 0.
  if (in.remaining() > 0 && text[in.pos] == kCountMark) {
    ++in.pos;
    std::int64_t count = ReadIntString(in);
    // The host is already set here, so the stub's fields mean nothing after false.
    if (count < 0) return false;
    stub->count = count;
  }
  stub->kept = text.substr(in.pos);
  return true;
}

bool ReadHandedStub(std::string_view bytes, HandedStub* stub) {
  ByteReader in{bytes};
  std::string_view key;
  if (!in.Take(kSessionKeySize, &key) || ReadIntString(in) != 0) return false;
  return ReadNewHost(bytes.substr(in.pos), stub);
}
