// The fixed palette every GIF value shares, and the matching of colours onto it.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct Data;

// 256 entries of red, green, blue: the web colour cube in serpentine order, then black.
const std::array<unsigned char, 768>& GlobalColorTable();

int hextobyte(std::string_view hstr);           // two hexadecimal digits; others count as 0
int ClosestColorMatch(std::string_view color);  // RRGGBB
int TranslateRGBTriplet(int r, int g, int b);
// The palette index a colour argument names ("TRANSPARENT", "#RRGGBB" or "RRGGBB"), or -1.
int ReturnClosestColor(const Data* color);
// #RRGGBB of a palette colour.
std::string ReverseColorLookup(int r, int g, int b);
// #RRGGBB of a palette index.
std::string PaletteIndexText(int index);
