// Character codes and form encoding: ASCII, GETASCII and POSTPREP.
#pragma once

#include <string>
#include <string_view>

struct Data;

// The one character of a decimal code; a code outside 1 to 255 gives code 1. "ERROR" for an
// empty argument.
Data* do_ascii(Data* arg1);
// The code (1 to 255) of a one-character text; "ERROR" for any other length.
Data* do_getascii(Data* arg1);
// The text form-encoded: letters and digits stay, a blank is '+', every other byte %XX.
std::string FormEncode(std::string_view text);
Data* do_postprep(Data* arg1);
