// The stub of a session handed to another member host, and the "newhost=" answer that names
// where a session went. Every hand-over of a session has a count, one higher than any before it:
// a host stores a handed session only when its count is above every count this host knows of the
// session, so that of two hosts exactly one keeps it, whatever answer is lost or run killed.
// Until the host that took the session says so, the stub keeps the session's own file, so that
// a hand-over cut short on either side can be given back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "newhost=<host>/", then the count of the hand-over when there is one.
void WriteNewHost(std::string& out, std::string_view host, std::int64_t count);
// Key, IntString 0, the "newhost=" text, then `kept`: the session's file after its key (empty
// once the host took it, and in a stub that only tells where the session is).
void WriteHandedStub(std::string& out, std::string_view key, std::string_view host, std::int64_t count,
                     std::string_view kept);

struct HandedStub {
  std::string_view host;   // where the session went
  std::int64_t count = 0;  // of the hand-over that took it there; 0 when none is stated
  std::string_view kept;   // the session's file after its key, while the host has not taken it
};
// Whether `text` is a "newhost=" text, and what it names (and keeps, after it).
bool ReadNewHost(std::string_view text, HandedStub* stub);
// Whether `bytes` (a whole variable file) is a stub, and what it names and keeps.
bool ReadHandedStub(std::string_view bytes, HandedStub* stub);
