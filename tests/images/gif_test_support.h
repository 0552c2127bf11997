// Test helpers of the image tests: rasters, GIF values from pixels, and running the peers.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "images/gif_file.h"
#include "images/gifdata.h"
#include "images/imgstore.h"
#include "images/lzw_codec.h"
#include "language/run.h"

// A GIF file's bytes read as the image built-ins read them: the value, null for a refused or
// broken file; *fatal holds a broken file's message, else "".
inline Data* ReadGifBytes(std::string_view bytes, std::string* fatal) {
  Run& run = CurrentRun();
  Data* gif = nullptr;
  GifRead status = ReadGIFFromBuffer(run.settings, run.errors, bytes, &gif);
  *fatal = status == GifRead::kBroken ? run.errors.errmsg : "";
  return gif;
}

// Debian's own Python, which has Pillow (python3-pil).
inline const char* kPeerPython = "/usr/bin/python3";

// Runs a shell command; its standard output, and the exit status through *status.
inline std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return out;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = ::pclose(pipe);
  return out;
}

inline bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }
inline bool HaveGiflib() { return std::system("command -v giftext >/dev/null 2>&1") == 0; }

// A raster of pseudo-random pixels below ncolors, in runs so that strings repeat.
inline ImgStorePtr RandomRaster(int rows, int cols, int ncolors, unsigned seed) {
  ImgStorePtr raster = ImgStoreCreate(rows, cols, 8);
  unsigned char p = 0;
  for (unsigned char& pixel : raster->pixels) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 3 == 0) p = static_cast<unsigned char>((seed >> 8) % ncolors);
    pixel = p;
  }
  return raster;
}

// A raster from rows of text, one character a pixel, '0' + index.
inline ImgStorePtr RasterOf(const std::vector<std::string>& rows) {
  ImgStorePtr raster =
      ImgStoreCreate(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()), 8);
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      raster->at(static_cast<int>(x), static_cast<int>(y)) = static_cast<unsigned char>(rows[y][x] - '0');
  return raster;
}

// Rows of text from a raster, as RasterOf reads them; '.' for 217 and '#' for other indexes
// above 9 are given by the caller's map when needed.
inline std::vector<std::string> TextOf(const ImgStore& raster, unsigned char ink, unsigned char paper) {
  std::vector<std::string> rows;
  for (int y = 0; y < raster.rowcnt; ++y) {
    std::string row;
    for (int x = 0; x < raster.colcnt; ++x) {
      unsigned char p = raster.row(y)[x];
      row += p == ink ? '#' : p == paper ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The raster's pixels in the order of the image data (interlace passes for an interlaced one).
inline std::string StreamOrder(const ImgStore& raster, bool interlaced) {
  std::string out;
  for (int r : GifRowOrder(raster.rowcnt, interlaced))
    out.append(reinterpret_cast<const char*>(raster.row(r)), raster.rowbytes);
  return out;
}
