/*
 * Interns names so that equal texts share one pointer, then uses that pointer to index a small
 * cache of variable slots.
 */
#include "language/name_pool.h"

#include <cstdint>

#include "language/parse_state.h"

const char* PooledName(Parse& parse, std::string_view text) {
  auto found = parse.pool.texts.find(text);
  if (found == parse.pool.texts.end()) found = parse.pool.texts.emplace(text).first;
  return found->c_str();
}

NameSlotEntry& SlotOfName(Parse& parse, const char* name) {
  NameSlotEntry& entry =
      parse.pool.slots[(reinterpret_cast<std::uintptr_t>(name) >> 3) & (parse.pool.slots.size() - 1)];
  // A different name landing here evicts the entry.
  if (entry.name != name) entry = NameSlotEntry{name, name, NameSlot{}};
  return entry;
}
