/*
 * Reads Windows bitmaps of 1, 4, 8 or 24 bits a pixel, plain or run-length encoded, into rasters
 * with translated colours. load_bmp fetches the file, and load_bmp_bytes checks header, sides,
 * palette and pixel limit before it makes a raster. BmpDecoder then delivers one row a call and
 * keeps its place in the data between calls, so rows must be asked for in file order. Run-length
 * data is decoded twice, first as a trial into a single row. Whatever is refused comes back as
 * null.
 */
#include "images/bmp_reader.h"

#include <algorithm>
#include <vector>

#include "images/le_fields.h"
#include "images/palette.h"
#include "platform/files.h"

namespace {

constexpr int kEndOfBitmap = 1;
constexpr int kDeltaEscape = 128;
constexpr int kUnknownCompression = 64;
constexpr int kEndOfFile = 16;

struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
};

// One row of npixels into row (one byte a pixel, three for 24 bits); returns the status.
class BmpDecoder {
 public:
  BmpDecoder(LeReader in, int rle, int bits) : in_(in), rle_(rle), bits_(bits) {}
  int Decode(unsigned char* row, int npixels) {
    // A status other than 0 stays set: later calls return it and leave their row untouched.
    if (cond_) return cond_;
    switch (rle_) {
      case 0: ReadNone(row, npixels); break;
      case 1: ReadRle(row, npixels, false); break;
      case 2: ReadRle(row, npixels, true); break;
      default: cond_ = kUnknownCompression;
    }
    return cond_;
  }

 private:
  int Byte() {
    if (in_.AtEnd()) {
      // The 0 returned here could also be a real byte, so callers must look at cond_ to tell the
      // end of the data.
      cond_ = kEndOfFile;
      return 0;
    }
    return in_.U8();
  }
  void ReadNone(unsigned char* row, int width) {
    std::size_t bytes;
    switch (bits_) {
      case 1: bytes = (width + 7) / 8; break;
      case 4: bytes = (width + 1) / 2; break;
      case 8: bytes = width; break;
      case 24: bytes = 3 * static_cast<std::size_t>(width); break;
      default: return;
    }
    std::string_view data = in_.Take(std::min(bytes, in_.remaining()));
    // Rows fill whole groups of 4 bytes: 5 bytes are followed by 3 of padding, and 8 by none
    // thanks to the outer remainder.
    in_.Take(std::min((4 - bytes % 4) % 4, in_.remaining()));  // the padding
    auto at = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0; };
    for (int x = 0; x < width; ++x) {
      if (bits_ == 1) row[x] = (at(x / 8) >> (7 - x % 8)) & 1;
      if (bits_ == 4) row[x] = x % 2 == 0 ? at(x / 2) >> 4 : at(x / 2) & 15;
      if (bits_ == 8) row[x] = at(x);
      // The file stores blue first, so the three bytes are swapped into red, green, blue.
      if (bits_ == 24) row[3 * x] = at(3 * x + 2), row[3 * x + 1] = at(3 * x + 1), row[3 * x + 2] = at(3 * x);
    }
    if (data.size() < bytes) cond_ = kEndOfFile;
  }
  void ReadRle(unsigned char* row, int width, bool nibbles) {
    int x = 0;
    auto put = [&](int value) {
      // Pixels beyond the width are counted but not written, so an overlong run cannot leave the
      // row.
      if (x < width) row[x] = static_cast<unsigned char>(value);
      ++x;
    };
    while (!cond_) {
      int count = Byte(), value = Byte();
      if (cond_) return;
      if (count > 0) {
        // For 4 bits the two halves of the byte alternate: count 5 with value 0x12 gives 1, 2, 1,
        // 2, 1.
        for (int i = 0; i < count; ++i) put(nibbles ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      } else if (value == 0) {
        return;  // end of the row
      } else if (value == 1) {
        cond_ = kEndOfBitmap;
      } else if (value == 2) {
        cond_ = kDeltaEscape;
      } else {
        // A literal run of 5 half-byte pixels takes 3 bytes, the last low half being unused, and
        // one more byte is skipped to make the length even.
        int bytes = nibbles ? (value + 1) / 2 : value;
        for (int i = 0; i < bytes; ++i) {
          int b = Byte();
          if (nibbles) {
            put(b >> 4);
            if (2 * i + 1 < value) put(b & 15);
          } else {
            put(b);
          }
        }
        if (bytes % 2 == 1) Byte();
      }
    }
  }
  LeReader in_;
  int rle_, bits_;
  int cond_ = 0;
};

}  // namespace

ImgStorePtr load_bmp_bytes(std::string_view bytes, std::size_t* pixels, std::size_t limit) {
  LeReader in{bytes};
  if (in.U16() != 19778) return nullptr;  // "BM"
  in.Take(8);
  std::uint32_t offbits = static_cast<std::uint32_t>(in.I32());
  std::uint32_t headersize = static_cast<std::uint32_t>(in.I32());
  if (!in.ok || (headersize != 12 && headersize != 40)) return nullptr;
  // Wider than the 32-bit fields, so that negating the lowest possible height and multiplying the
  // sides cannot overflow.
  long long width, height;
  int bits, rle = 0;
  std::uint32_t clrused = 0;
  if (headersize == 12) {
    width = static_cast<std::int16_t>(in.U16());
    height = static_cast<std::int16_t>(in.U16());
    in.U16();
    bits = in.U16();
  } else {
    width = in.I32();
    height = in.I32();
    in.U16();
    bits = in.U16();
    rle = in.I32();
    in.Take(12);
    clrused = static_cast<std::uint32_t>(in.I32());
    in.Take(4);
  }
  // Run-length data is for 4 and 8 bits a pixel.
  if (!in.ok || ((rle == 1 || rle == 2) && bits != 4 && bits != 8)) return nullptr;
  bool topdown = height < 0;
  height = height < 0 ? -height : height;
  if (width < 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<std::size_t>(width * height) > kMaxImagePixels || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
    return nullptr;
  // The palette: as many entries as the header says are used, up to what the bits address.
  int ncolors = bits < 24 ? 1 << bits : 0;
  // Entries the file does not supply stay black, so a pixel value beyond them still finds a
  // colour.
  if (clrused > 0 && clrused < static_cast<std::uint32_t>(ncolors)) ncolors = static_cast<int>(clrused);
  std::size_t entry = headersize == 12 ? 3 : 4;
  std::vector<Rgb> palette(256);
  for (int i = 0; i < ncolors; ++i) {
    std::string_view e = in.Take(entry);
    if (!in.ok) return nullptr;
    palette[i] = {static_cast<unsigned char>(e[2]), static_cast<unsigned char>(e[1]), static_cast<unsigned char>(e[0])};
  }
  if (offbits > bytes.size()) return nullptr;
  std::size_t pixelbytes = bits == 24 ? 3 : 1;
  if (rle == 0) {  // plain rows must all be in the file
    // Rounds up to whole 4-byte groups, as ReadNone does: 5 pixels of 24 bits are 120 bits and
    // take 16 bytes.
    std::size_t rowbytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    if (offbits + rowbytes * static_cast<std::size_t>(height) > bytes.size()) return nullptr;
  }
  if (pixels) {
    *pixels += static_cast<std::size_t>(width * height);
    // The total keeps the excess, which is how the font builder recognises this refusal.
    if (*pixels > limit) return nullptr;
  }
  // A few run-length bytes can claim a raster of any size: their rows are first read through
  // one row, and the raster is made only when every row is begun.
  const std::size_t rowbytes = static_cast<std::size_t>(width) * pixelbytes;
  // Holds its own reader, so each copy starts again at the first pixel byte.
  const BmpDecoder start(LeReader{bytes, offbits}, rle, bits);
  if (rle != 0) {
    BmpDecoder decoder = start;
    std::vector<unsigned char> row(rowbytes);
    // For 3 rows, 2 must decode with status 0; the last may end in any way.
    for (long long begun = 1; begun < height; ++begun)
      if (decoder.Decode(row.data(), static_cast<int>(width))) return nullptr;
  }
  ImgStorePtr raster = ImgStoreCreate(static_cast<int>(height), static_cast<int>(width), bits == 24 ? 24 : 8);
  BmpDecoder decoder = start;
  for (long long r = 0; r < height; ++r)  // once the status is set, the rest stays 0
    if (decoder.Decode(raster->row(static_cast<int>(topdown ? r : height - 1 - r)), static_cast<int>(width))) break;
  if (bits == 24) {
    ImgStore_translate1(raster.get());
    return raster;
  }
  unsigned char table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<unsigned char>(TranslateRGBTriplet(palette[i].r, palette[i].g, palette[i].b));
  ImgStore_translate(raster.get(), table, 0);
  return raster;
}

ImgStorePtr load_bmp(const std::string& filename, std::size_t* pixels, std::size_t limit) {
  std::string bytes;
  if (!ReadWholeFile(filename, bytes)) return nullptr;
  return load_bmp_bytes(bytes, pixels, limit);
}
