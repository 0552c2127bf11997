// One stored copy of each name and operator text the scanner hands to the grammar: the grammar
// keeps the pointer on its stack for as long as it needs the name.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/variables.h"
#include "language/text_hash.h"

struct Parse;

struct NameSlotEntry {
  const char* name = nullptr;
  std::string_view text;  // the name measured once, for the look-ups that take a view
  NameSlot slot;
};

// Nodes never move, so the texts stay where they are for the whole run. The slots of the names
// read lately, by the text's address.
struct NamePool {
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
  std::array<NameSlotEntry, 256> slots;
};

const char* PooledName(Parse& parse, std::string_view text);

// Where the variable of a name the grammar holds (a pooled text or a fixed one) was last found,
// with the name's text.
NameSlotEntry& SlotOfName(Parse& parse, const char* name);
