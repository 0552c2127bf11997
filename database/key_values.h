// Key values: the comparable form of a stored field text, as the index and the searches use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The smallest m >= flen for which m + 1 is a multiple of 4; a text key takes pad_len + 1 bytes.
int pad_len(int flen);

// Entry size of a field's index section: text pad_len(w) + 5, float 16, the others 8.
int IndexEntrySize(unsigned char type, int width);

// The minute count of a database date and time text; 0 when the text is not one.
std::int32_t DateToLong(std::string_view instr);

// A decimal read as atof reads it: leading white space, the longest valid prefix, 0 for none.
double ReadDecimalPrefix(std::string_view text);
// A decimal integer: leading white space, a sign, digits to the first other character; 0 when
// there are none; saturated at the int32 range.
std::int32_t IntegerKey(std::string_view text);

// Dollars as whole cents: leading spaces, one optional '$', a decimal times 100. False beyond
// the dollar limit.
bool DollarCents(std::string_view text, std::int32_t* cents);
extern const char kDollarTooLarge[];  // "Error: Dollar value too large (+- 20,000,000 max)"

// The text key: the bytes upper-cased (a-z only), all of them.
std::string TextKey(std::string_view stored);
