#include "language/name_pool.h"

#include <string>
#include <unordered_set>

namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Nodes never move, so the texts stay where they are for the whole run.
std::unordered_set<std::string, NameHash, std::equal_to<>>& pool = *new std::unordered_set<std::string, NameHash, std::equal_to<>>();

}  // namespace

const char* PooledName(std::string_view text) {
  auto found = pool.find(text);
  if (found == pool.end()) found = pool.emplace(text).first;
  return found->c_str();
}
