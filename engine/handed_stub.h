// The stub of a session handed to another member host. Until that host says it took the
// session, the stub keeps the session's own file after the name, so that a hand-over cut short
// on either side leaves the session whole here.
#pragma once

#include <string>
#include <string_view>

// Key, IntString 0, "newhost=<host>/", then `kept`: the session's file after its key (empty
// once the host took it).
void WriteHandedStub(std::string& out, std::string_view key, std::string_view host, std::string_view kept);

struct HandedStub {
  std::string_view host;  // where the session went
  std::string_view kept;  // the session's file after its key, while the host has not taken it
};
// Whether `bytes` (a whole variable file) is a stub, and what it names and keeps.
bool ReadHandedStub(std::string_view bytes, HandedStub* stub);
