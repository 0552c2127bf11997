/*
 * Maps colours onto a 6x6x6 cube and back to text. Both directions rest on one index formula: it
 * fills the table, which is built on first use, and it also turns rounded levels into an index, so
 * matching needs no search of the table.
 */
#include "images/palette.h"

#include "core/data.h"
#include "core/mystring.h"

namespace {

// The index of the cube colour with these levels, 0 to 5 each.
int CubeIndex(int r, int g, int b) {
  // Odd rows run backwards so that neighbouring indexes differ by one level in one channel:
  // (0,0,5) is 5 and (0,1,5) is 6.
  int gs = (r % 2 == 1) ? 5 - g : g;
  int bs = ((r + g) % 2 == 1) ? 5 - b : b;
  return 36 * r + 6 * gs + bs;
}

std::array<unsigned char, 768> MakeTable() {
  // Zeroed first, as the cube fills only 0 to 215; entries 216 to 255 stay black.
  std::array<unsigned char, 768> table{};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        int index = CubeIndex(r, g, b);
        table[3 * index] = static_cast<unsigned char>(51 * r);
        table[3 * index + 1] = static_cast<unsigned char>(51 * g);
        table[3 * index + 2] = static_cast<unsigned char>(51 * b);
      }
  return table;
}

// Rounds 0 to 255 to the nearest multiple of 51: 25 gives 0, 26 gives 1, 255 gives 5.
int Level(int value) { return (value + 25) / 51; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

const char* PutInColor(int value) {
  switch (value) {
    case 0: return "00";
    case 51: return "33";
    case 102: return "66";
    case 153: return "99";
    case 204: return "CC";
    default: return "FF";
  }
}

}  // namespace

const std::array<unsigned char, 768>& GlobalColorTable() {
  static const std::array<unsigned char, 768> table = MakeTable();
  return table;
}

int hextobyte(std::string_view hstr) {
  return 16 * HexDigit(hstr.size() > 0 ? hstr[0] : '0') + HexDigit(hstr.size() > 1 ? hstr[1] : '0');
}

int ClosestColorMatch(std::string_view color) {
  // Needs at least four characters, since substr throws when its start lies past the end. FF8000
  // gives levels 5, 3, 0 and index 192.
  return TranslateRGBTriplet(hextobyte(color.substr(0, 2)), hextobyte(color.substr(2, 2)),
                             hextobyte(color.substr(4, 2)));
}

int TranslateRGBTriplet(int r, int g, int b) { return CubeIndex(Level(r), Level(g), Level(b)); }

int ReturnClosestColor(const Data* color) {
  if (color->type != DATA_TEXT || color->rows != 1 || color->cols != 1) return -1;
  std::string_view text = color->first();
  if (text.empty()) return -1;
  // 217 lies past the cube, so no colour match can return it.
  if (EqualsIgnoreCase(text, "TRANSPARENT")) return 217;
  if (text[0] == '#') text.remove_prefix(1);
  // Only the length is checked: six characters that are not hexadecimal match black, index 0.
  if (text.size() != 6) return -1;
  return ClosestColorMatch(text);
}

std::string ReverseColorLookup(int r, int g, int b) {
  return std::string("#") + PutInColor(r) + PutInColor(g) + PutInColor(b);
}

std::string PaletteIndexText(int index) {
  const auto& table = GlobalColorTable();
  return ReverseColorLookup(table[3 * index], table[3 * index + 1], table[3 * index + 2]);
}
