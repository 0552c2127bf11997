// FORMAT: a number written plain, with thousands commas, as a ledger amount or as a
// percentage, rounded on its digits to a number of decimals as ROUNDSIG rounds.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"

Data* Format3(const Data* textstring, const Data* typestring, const Data* decimalplaces);
Data* Format2(const Data* textstring, const Data* typestring);

// Rewrites the value's single cell with commas between the groups of three digits of its
// integer part.
std::string PutCommas(std::string_view text);
