// The cluster text form: text tables as member hosts send them to each other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Data;

void DataWriteToClusterText(const Data* data, std::string& out);
// A new unowned table parsed from buff at *bidx (advanced past it); null when the bytes end
// early or break a bound (among them more cells than the bytes left justify).
Data* DataReadFromClusterText(std::string_view buff, std::size_t* bidx);
