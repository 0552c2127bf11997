// The place a name really leads to, through the symbolic links of the part that exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The absolute name with every symbolic link of its existing part replaced by what it points
// to (a link whose target is missing counts too); the part that does not exist follows as
// written, with "." and ".." steps folded. A relative name is taken from the working directory.
// None for a chain of links too long to follow (a loop).
// This is what a name is to every check that decides by a name (the sandbox, the session cache,
// the member rows, the trees' roots): they compare these answers, never the spelling.
std::optional<std::string> ResolveLinks(std::string_view name);
