// Windows and OS/2 bitmaps of 1, 4, 8 and 24 bits a pixel, plain or run-length encoded, read
// onto the fixed palette: the glyphs of the BMP font builder.
#pragma once

#include <string>
#include <string_view>

#include "images/imgstore.h"

// The raster of a BMP file's bytes, pixels of palette entry 0 transparent; null for no BMP or a
// bad one (sizes or offsets outside the file, a header of another size).
ImgStorePtr load_bmp_bytes(std::string_view bytes);
// The same from a physical file name.
ImgStorePtr load_bmp(const std::string& filename);
