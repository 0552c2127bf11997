// The rounding built-ins: to whole numbers (ROUND, FLOOR, CEILING), to even or odd whole
// numbers, and to a number of decimals on the digits of the number's text (ROUNDSIG).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/data.h"

Data* Round(const Data* inputnumber);
Data* RoundDwn(const Data* inputnumber);
Data* RoundUp(const Data* inputnumber);
Data* REven(const Data* inputnumber);
Data* RDwnEven(const Data* inputnumber);
Data* RUpEven(const Data* inputnumber);
Data* ROdd(const Data* inputnumber);
Data* RUpOdd(const Data* inputnumber);
Data* RDwnOdd(const Data* inputnumber);
Data* RoundSig(const Data* inputnumber, const Data* signumber);

// Largest sizes of ROUNDSIG's texts: the integer part, the decimals, the result.
constexpr std::size_t kRoundSigMaxIntegerPart = 99;
constexpr int kRoundSigMaxDecimals = 98;
constexpr std::size_t kRoundSigMaxResult = 100;

// The digit rounding of ROUNDSIG on a number text that passed the checks, to `decimals` (whole,
// at least 0) decimals. Nothing when the text or the result would exceed the sizes above.
std::optional<std::string> RoundNumberText(std::string_view number, int decimals);
