// Windows and OS/2 bitmaps of 1, 4, 8 and 24 bits a pixel, plain or run-length encoded, read
// onto the fixed palette: the glyphs of the BMP font builder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "images/imgstore.h"

// The raster of a BMP file's bytes, pixels of palette entry 0 transparent; null for no BMP or a
// bad one (sizes or offsets outside the file, a header of another size, run-length data that
// ends before its last row begins). With `pixels`, the bitmap's claim is added to *pixels
// before anything is decoded, and null is also the answer once *pixels is over `limit`.
ImgStorePtr load_bmp_bytes(std::string_view bytes, std::size_t* pixels = nullptr, std::size_t limit = kMaxImagePixels);
// The same from a physical file name.
ImgStorePtr load_bmp(const std::string& filename, std::size_t* pixels = nullptr, std::size_t limit = kMaxImagePixels);
