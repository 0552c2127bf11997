// Reads a database's files and reports every broken invariant of its header, records, index
// sections, delete bitmap and word sub-indexes.
#pragma once

#include <string>
#include <vector>

// `stem` is the physical path without extension; an empty list means the database is sound.
std::vector<std::string> CheckDatabase(const std::string& stem);
