// The member-host server: answers another member host's request at the path /req.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Run;

// The parsed request: name/value pairs in their order; a pair without '=' has no value.
struct MemberRequest {
  std::vector<std::pair<std::string, std::optional<std::string>>> pairs;
  std::string host;
  std::string type;
  // A POST body is read in two steps, up to the caller's name first: the bytes read so far, and
  // how many are still to come once the caller is admitted.
  std::string body;
  std::size_t unread = 0;
};

// Serves one request and ends the process.
[[noreturn]] void do_mrequest(Run& run);
// The error reply "vdataERR:" and `msg`; logged in cluster.txt.
[[noreturn]] void cluster_exit(Run& run, std::string_view msg);
