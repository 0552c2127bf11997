// What the image built-ins share: argument texts, storing results, the current frame.
#pragma once

#include <string>

#include "core/data.h"
#include "images/gifdata.h"

// A one-cell text argument; false for a table or a GIF.
bool SingleText(const Data* data, std::string* text);
// Stores value in the variable varname names (taking it over) and answers "TRUE"; "FALSE" when
// varname is a GIF value or a table.
Data* StoreResult(const Data* varname, Data* value);
Data* StoreNumber(const Data* varname, double number);
// The GIF value the variable holds, or null.
Data* GifInVariable(const std::string& name);
Data* GifInVariable(const Data* name);

// The current GIF with its current image frame decoded.
struct CurrentImage {
  Data* gif = nullptr;
  GIFIMDESC* image = nullptr;
  ImgStore* raster = nullptr;
};
bool GetCurrentImage(const ImageState& images, CurrentImage* current);
// The drawing colour: the current colour, or 255 while none is set.
unsigned char DrawingColor(const Data* gif);
// A 16-bit field from a number: whole, its low bits kept.
std::uint16_t LowBits16(double number);
std::uint8_t LowBits8(double number);
// Case-insensitive field name test.
bool FieldIs(const std::string& field, const char* name);
