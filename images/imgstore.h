// ImgStore: the decoded raster of an image block, one palette index a pixel (three bytes while a
// true-colour bitmap is read), and the primitives that draw on it. Drawing coordinates are
// 1-based (column x, row y); whatever falls outside the raster is skipped.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Palette indexes with a role of their own.
constexpr unsigned char kBlackIndex = 0;
constexpr unsigned char kWhiteIndex = 185;
constexpr unsigned char kTransparentIndex = 217;
// The widest and highest image: the file's fields have 16 bits.
constexpr int kMaxImageSide = 65535;
// The most pixels one image may decode to: a tiny file must not claim gigabytes.
constexpr std::size_t kMaxImagePixels = std::size_t{1} << 26;

struct ImgStore {
  int status = 0;
  int flags = 0;
  int rowcnt = 0;
  int colcnt = 0;
  int pxlbits = 8;
  int rowbytes = 0;
  std::vector<unsigned char> pixels;  // rowcnt rows of rowbytes bytes, top row first

  unsigned char* row(int r) { return pixels.data() + static_cast<std::size_t>(r) * rowbytes; }
  const unsigned char* row(int r) const { return pixels.data() + static_cast<std::size_t>(r) * rowbytes; }
  // 0-based; the caller has checked the position.
  unsigned char& at(int x, int y) { return row(y)[x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < colcnt && y < rowcnt; }
};

using ImgStorePtr = std::unique_ptr<ImgStore>;

ImgStorePtr ImgStoreCreate(int nrows, int ncols, int nbits);
// An 8-bit raster that takes over pixels, nrows x ncols of them.
ImgStorePtr ImgStoreFromPixels(int nrows, int ncols, std::vector<unsigned char> pixels);
ImgStorePtr ImgStore_copy(const ImgStore* imgstore);
// Nearest neighbour into newheight x newwidth; null for a size outside 0 to kMaxImageSide or
// for an empty source that would have to give pixels.
ImgStorePtr ImgStoreScale(const ImgStore* imgstore, double scalex, double scaley, int newwidth, int newheight);
// Resizes in place keeping the top left; new pixels white.
void ImgStore_clip(ImgStore* imgstore, int ncols, int nrows);
void ImgStore_colors(const ImgStore* imgstore, int* colorarray);  // 256 flags
void ImgStore_switchcolors(ImgStore* imgstore, unsigned char fromcolor, unsigned char tocolor);
// transparentcolor -1: none.
void ImgStore_translate(ImgStore* imgstore, const unsigned char* table, int transparentcolor);
void ImgStore_translate1(ImgStore* imgstore);
ImgStorePtr ImgStore_getsubtable(const ImgStore* imgstore, int x1, int y1, int x2, int y2);

// Drawing; each answers 1 when it ran.
int ImgStore_drawpoint(ImgStore* imgstore, int x, int y, unsigned char color);
int ImgStore_drawfillrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color);
int ImgStore_drawrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color);
int ImgStore_drawline(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color);
int ImgStore_DrawArc(ImgStore* imgstore, int x1, int y1, int x2, int y2, double startangle, double endangle,
                     unsigned char color);
int ImgStore_DrawPie(ImgStore* imgstore, int x1, int y1, int x2, int y2, double startangle, double endangle,
                     unsigned char color);
int ImgStore_DrawFillPie(ImgStore* imgstore, int x1, int y1, int x2, int y2, double startangle, double endangle,
                         unsigned char color);
int ImgStore_drawoval(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color);
int ImgStore_drawfilloval(ImgStore* imgstore, int x1, int y1, int x2, int y2, unsigned char color);
int ImgStore_drawroundrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, int radius, unsigned char color);
int ImgStore_drawfillroundrect(ImgStore* imgstore, int x1, int y1, int x2, int y2, int radius, unsigned char color);
int ImgStore_fill(ImgStore* imgstore, int x, int y, unsigned char color);

// Copies that skip transparent source pixels. tox, toy are 1-based in imgstore.
int ImgStore_bitblt(ImgStore* imgstore, const ImgStore* imgstore1, int tox, int toy);
// Source ink (0) drawn in changecolor; -1 copies as it is.
int ImgStore_fontbitblt(ImgStore* imgstore, const ImgStore* imgstore1, int tox, int toy, int changecolor);
// Fills imgstore from its top left with imgstore1's pixels from (fromx, fromy) on, 1-based.
int ImgStore_bitbltto(ImgStore* imgstore, const ImgStore* imgstore1, int fromx, int fromy);
