// Entries of an index section: a field's key and the record's position, in the section's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/db_state.h"

// The entry of a stored field text (the field's whole width, trailing blanks included) at
// position `position`. False for a dollar amount beyond the limit (the entry is then unusable).
bool MakeIndexEntry(const DbField& field, std::string_view stored, std::int32_t position, std::string* entry);
// Orders two entries of a section of that field by key alone.
int CompareIndexKeys(const DbField& field, const char* a, const char* b);
std::int32_t EntryPosition(const DbField& field, const char* entry);
void SetEntryPosition(const DbField& field, char* entry, std::int32_t position);
int EntrySize(const DbField& field);
