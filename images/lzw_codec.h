// The variable-width LZW codec of GIF image data, and the interlaced row order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "images/gifdata.h"

// Decoder status bits.
constexpr int kLzwGood = 0;
constexpr int kLzwInputUsed = 2;
constexpr int kLzwBadCode = 16;

// The LZW minimum code sizes a file may give; others are a bad file.
constexpr int kMinCodeSizeLow = 2;
constexpr int kMinCodeSizeHigh = 11;

// Decodes sub-blocks into at most npixels pixels in stream order: as many as the data gives.
// The buffer grows with them, so a claim that the data does not back costs nothing. *status
// receives the status.
std::vector<unsigned char> GifDecodePixels(std::string_view subblocks, int cobits, std::size_t npixels, int* status);
// Encodes pixels (each below 2^cobits) into sub-blocks with their terminator.
std::string GifEncodePixels(const unsigned char* pixels, std::size_t npixels, int cobits);

// The row order of an image: 0, 1, 2 ... or the four interlace passes.
std::vector<int> GifRowOrder(int nrows, bool interlaced);

// Decodes the block's bytes into a raster unless it has one; 1 when it decoded. Pixels the
// data does not reach are black. An image of more than kMaxImagePixels pixels stays without a
// raster.
int GIFIMDESC_uncompress(GIFIMDESC* imdesc);
// Decodes a block just read from a file; false, and no raster, when its data ends (or goes
// bad) before the image is full.
bool GifDecodeWhole(GIFIMDESC* imdesc);
// The image's raster, decoded when needed; null when it cannot have one.
ImgStore* GifRaster(GIFIMDESC* imdesc);
// Encodes a changed raster into the block's bytes; 1 when it encoded.
int GIFIMDESC_compress(GIFIMDESC* imdesc);
