// What the image built-ins share: argument texts, storing results, the current frame.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"
#include "images/gifdata.h"

struct Variables;

// A one-cell text argument; false for a table or a GIF.
bool SingleText(const Data* data, std::string* text);
// Stores value in the variable varname names (taking it over) and answers "TRUE"; "FALSE" when
// varname is a GIF value or a table.
Data* StoreResult(Variables& vars, const Data* varname, Data* value);
Data* StoreNumber(Variables& vars, const Data* varname, double number);
// The GIF value the variable holds, or null.
Data* GifInVariable(Variables& vars, const std::string& name);
Data* GifInVariable(Variables& vars, const Data* name);

// A failed image built-in says why in TAGRESULTS: "FALSE" over the reason. GifRefused also
// answers "FALSE".
void GifReason(Variables& vars, std::string_view reason);
Data* GifRefused(Variables& vars, std::string_view reason);
// The file built-ins also say when they succeed: answer "TRUE" leaves "TRUE" over "OK", answer
// "FALSE" the reason, or without one the reason the failed call left. Answers answer.
Data* GifReported(Variables& vars, Data* answer, std::string_view reason);
// The current GIF; null, with the reason in TAGRESULTS, without one.
Data* CurrentGif(Variables& vars, const ImageState& images);

// The current GIF with its current image frame decoded; false, with the reason in TAGRESULTS,
// without them.
struct CurrentImage {
  Data* gif = nullptr;
  GIFIMDESC* image = nullptr;
  ImgStore* raster = nullptr;
};
bool GetCurrentImage(Variables& vars, const ImageState& images, CurrentImage* current);
// The drawing colour: the current colour, or 255 while none is set.
unsigned char DrawingColor(const Data* gif);
// A 16-bit field from a number: whole, its low bits kept.
std::uint16_t LowBits16(double number);
std::uint8_t LowBits8(double number);
// Case-insensitive field name test.
bool FieldIs(const std::string& field, const char* name);
