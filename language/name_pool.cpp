#include "language/name_pool.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/variables.h"

namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct SlotEntry {
  const char* name = nullptr;
  NameSlot slot;
};

// Nodes never move, so the texts stay where they are for the whole run. The slots of the names
// read lately, by the text's address.
struct NamePool {
  std::unordered_set<std::string, NameHash, std::equal_to<>> texts;
  std::array<SlotEntry, 256> slots;
};
NamePool& pool = *new NamePool();

}  // namespace

const char* PooledName(std::string_view text) {
  auto found = pool.texts.find(text);
  if (found == pool.texts.end()) found = pool.texts.emplace(text).first;
  return found->c_str();
}

NameSlot& SlotOfName(const char* name) {
  SlotEntry& entry = pool.slots[(reinterpret_cast<std::uintptr_t>(name) >> 3) & (pool.slots.size() - 1)];
  if (entry.name != name) entry = SlotEntry{name, NameSlot{}};
  return entry.slot;
}
