// The cluster text form: text tables as member hosts send them to each other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Data;

// The cells beyond one for every four of its own bytes that the tables of one reply may hold
// together: about 24 MB of empty cells.
constexpr std::size_t kClusterSpareCells = 786432;

void DataWriteToClusterText(const Data* data, std::string& out);
// A new unowned table parsed from buff at *bidx (advanced past it); null when the bytes end
// early or break a bound: among them more cells than the table's own bytes justify and
// *spare_cells allows, which the cells beyond its bytes use up.
Data* DataReadFromClusterText(std::string_view buff, std::size_t* bidx, std::size_t* spare_cells);
