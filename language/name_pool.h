// One stored copy of each name and operator text the scanner hands to the grammar: the grammar
// keeps the pointer on its stack for as long as it needs the name.
#pragma once

#include <string_view>

const char* PooledName(std::string_view text);

struct NameSlot;
// Where the variable of a name the grammar holds (a pooled text or a fixed one) was last found.
NameSlot& SlotOfName(const char* name);
