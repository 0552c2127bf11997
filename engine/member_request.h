// The request another member host makes of this one, as the member-host server parses it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The parsed request: name/value pairs in their order; a pair without '=' has no value.
struct MemberRequest {
  std::vector<std::pair<std::string, std::optional<std::string>>> pairs;
  std::string host;
  std::string type;
  // A POST body is read in two steps, up to the caller's name first: the bytes read so far, and
  // how many are still to come once the caller is admitted.
  std::string body;
  std::size_t unread = 0;
  // Set once the request is being answered: a fatal error from then on is the error reply.
  bool fatal_replies = false;
};
