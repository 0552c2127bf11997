// The engine's URL-safe base64: alphabet A-Z a-z 0-9 '-' '_', pad '.', one unbroken line, and an
// optional check character in front (the sum of all 6-bit values written, modulo 64).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The number of characters Encode64 writes for `inbuffsize` bytes, the check character included
// when asked for (0 for no input).
std::size_t Encode64size(std::size_t inbuffsize, bool dochecksum);

// The encoding of the bytes; empty for no input (no check character either).
std::string Encode64(std::string_view inbuff, bool dochecksum);

// The bytes of an encoding without check character (a caller that encoded with one passes the
// text behind it). Characters outside the alphabet count as -1 in the formulas; a last group
// that is short counts its missing characters as pads, so "YW" gives one byte and a single
// character none.
std::string Decode64(std::string_view inbuff);
