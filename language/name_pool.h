// One stored copy of each name and operator text the scanner hands to the grammar: the grammar
// keeps the pointer on its stack for as long as it needs the name.
#pragma once

#include <string_view>

const char* PooledName(std::string_view text);
