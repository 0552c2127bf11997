/*
 * Makes, copies, scales, recolours and overlays rasters of palette indexes. Pixels are reached
 * through row(), so pixels must hold rowcnt * rowbytes bytes. Operations that change the size or
 * depth in place build a second raster and move it over the first, which makes earlier row
 * pointers invalid. The three public copy functions turn their 1-based positions into 0-based
 * offsets and leave all clipping to Blit.
 */
#include "images/imgstore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "images/palette.h"

ImgStorePtr ImgStoreCreate(int nrows, int ncols, int nbits) {
  auto imgstore = std::make_unique<ImgStore>();
  imgstore->rowcnt = std::max(nrows, 0);
  imgstore->colcnt = std::max(ncols, 0);
  imgstore->pxlbits = std::max(nbits, 8);
  // Rounded up to whole bytes: 10 columns of 24 bits take (240 + 7) / 8 = 30.
  imgstore->rowbytes = (imgstore->pxlbits * imgstore->colcnt + 7) / 8;
  // Zero is kBlackIndex, so a new raster starts out black. The cast comes before the product so
  // that large sizes do not overflow int.
  imgstore->pixels.assign(static_cast<std::size_t>(imgstore->rowcnt) * imgstore->rowbytes, 0);
  return imgstore;
}

// Nothing checks the vector: it must hold exactly nrows * ncols bytes, or row() will point outside
// it.
ImgStorePtr ImgStoreFromPixels(int nrows, int ncols, std::vector<unsigned char> pixels) {
  auto imgstore = std::make_unique<ImgStore>();
  imgstore->rowcnt = nrows;
  imgstore->colcnt = ncols;
  imgstore->rowbytes = ncols;
  imgstore->pixels = std::move(pixels);
  return imgstore;
}

ImgStorePtr ImgStore_copy(const ImgStore* imgstore) {
  // Null gives null, which lets an image that has not been decoded be copied.
  if (!imgstore) return nullptr;
  return std::make_unique<ImgStore>(*imgstore);
}

// The scales are source pixels per target pixel, so 2.0 halves the picture.
ImgStorePtr ImgStoreScale(const ImgStore* imgstore, double scalex, double scaley, int newwidth, int newheight) {
  if (newwidth < 0 || newheight < 0 || newwidth > kMaxImageSide || newheight > kMaxImageSide) return nullptr;
  ImgStorePtr scaled = ImgStoreCreate(newheight, newwidth, 8);
  // An empty target needs no pixels, so it succeeds even from an empty source; the order of these
  // two tests matters.
  if (newwidth == 0 || newheight == 0) return scaled;
  if (imgstore->rowcnt == 0 || imgstore->rowbytes == 0) return nullptr;  // nothing to take pixels from
  std::vector<int> fromx(newwidth);
  // The source column of each target column is worked out once for all rows. With scalex 0.5, x =
  // 3 gives floor(2.0) = 2. The clamp holds rounding at the last column: in a source 10 wide, x =
  // 9 at 1.2 gives 11, cut to 9.
  for (int x = 0; x < newwidth; ++x)
    fromx[x] = static_cast<int>(std::clamp(std::floor(x * scalex + 0.5), 0.0, imgstore->rowbytes - 1.0));
  for (int y = 0; y < newheight; ++y) {
    int sy = static_cast<int>(std::clamp(std::floor(y * scaley + 0.5), 0.0, imgstore->rowcnt - 1.0));
    const unsigned char* source = imgstore->row(sy);
    unsigned char* target = scaled->row(y);
    for (int x = 0; x < newwidth; ++x) target[x] = source[fromx[x]];
  }
  return scaled;
}

void ImgStore_clip(ImgStore* imgstore, int ncols, int nrows) {
  // ImgStoreCreate takes rows first, this function columns first.
  ImgStorePtr resized = ImgStoreCreate(nrows, ncols, 8);
  std::fill(resized->pixels.begin(), resized->pixels.end(), kWhiteIndex);
  int rows = std::min(nrows, imgstore->rowcnt), cols = std::min(ncols, imgstore->rowbytes);
  // A raster without columns has no rows to copy from (its pixels are empty).
  for (int y = 0; cols > 0 && y < rows; ++y) std::memcpy(resized->row(y), imgstore->row(y), cols);
  *imgstore = std::move(*resized);
}

void ImgStore_colors(const ImgStore* imgstore, int* colorarray) {
  // Only sets flags and never clears them, so the caller must start with a zeroed array.
  for (unsigned char p : imgstore->pixels) colorarray[p] = 1;
}

void ImgStore_switchcolors(ImgStore* imgstore, unsigned char fromcolor, unsigned char tocolor) {
  std::replace(imgstore->pixels.begin(), imgstore->pixels.end(), fromcolor, tocolor);
}

void ImgStore_translate(ImgStore* imgstore, const unsigned char* table, int transparentcolor) {
  // The transparent colour goes into a copy of the table, so each pixel is one look-up.
  std::array<unsigned char, 256> map;
  std::copy_n(table, map.size(), map.begin());
  // Overrides whatever the table says for that index; -1 fails the test and leaves the table as it
  // is.
  if (transparentcolor >= 0 && transparentcolor < 256) map[transparentcolor] = kTransparentIndex;
  for (unsigned char& p : imgstore->pixels) p = map[p];
  imgstore->pxlbits = 8;
}

// Turns three bytes a pixel into one palette index; a raster of any other depth is left alone.
void ImgStore_translate1(ImgStore* imgstore) {
  if (imgstore->pxlbits != 24) return;
  ImgStorePtr narrow = ImgStoreCreate(imgstore->rowcnt, imgstore->colcnt, 8);
  for (int y = 0; y < imgstore->rowcnt; ++y) {
    const unsigned char* source = imgstore->row(y);
    unsigned char* target = narrow->row(y);
    for (int x = 0; x < imgstore->colcnt; ++x)
      target[x] = TranslateRGBTriplet(source[3 * x], source[3 * x + 1], source[3 * x + 2]);
  }
  *imgstore = std::move(*narrow);
}

ImgStorePtr ImgStore_getsubtable(const ImgStore* imgstore, int x1, int y1, int x2, int y2) {
  // x2 and y2 lie one past the area: from (1, 1) to (11, 6) makes 10 columns by 5 rows.
  ImgStorePtr sub = ImgStoreCreate(y2 - y1, x2 - x1, 8);
  ImgStore_bitbltto(sub.get(), imgstore, x1, y1);
  return sub;
}

namespace {

// Copies src onto dst with src's (0, 0) at dst's 0-based (left, top); transparent source pixels
// are skipped and source ink takes inkcolor unless it is -1.
void Blit(ImgStore* dst, const ImgStore* src, long left, long top, int inkcolor) {
  // The bounds are in source coordinates. With left -3 the copy starts at source column 3, which
  // lands on target column 0.
  long x0 = std::max(0L, -left), y0 = std::max(0L, -top);
  // The end is cut at the target's edge: a source 10 wide placed at left 15 in a target 20 wide
  // stops at column 5.
  long x1 = std::min<long>(src->colcnt, dst->colcnt - left), y1 = std::min<long>(src->rowcnt, dst->rowcnt - top);
  // Nothing overlaps (a raster without columns or rows among them): no row may be touched.
  if (x0 >= x1 || y0 >= y1) return;
  ImgStorePtr own;
  if (dst == src) {  // the copy reads the pixels from before it
    own = ImgStore_copy(src);
    src = own.get();
  }
  for (long y = y0; y < y1; ++y) {
    const unsigned char* from = src->row(static_cast<int>(y));
    // Shifted by left so that one x serves both rows; x0 ensures that to[x] never falls before the
    // row's start.
    unsigned char* to = dst->row(static_cast<int>(y + top)) + left;
    for (long x = x0; x < x1; ++x) {
      unsigned char p = from[x];
      if (p == kTransparentIndex) continue;
      // Only ink of index 0 is recoloured; other colours of the source pass through unchanged.
      to[x] = (p == kBlackIndex && inkcolor >= 0) ? static_cast<unsigned char>(inkcolor) : p;
    }
  }
}

}  // namespace

int ImgStore_bitblt(ImgStore* imgstore, const ImgStore* imgstore1, int tox, int toy) {
  Blit(imgstore, imgstore1, static_cast<long>(tox) - 1, static_cast<long>(toy) - 1, -1);
  return 1;
}

int ImgStore_fontbitblt(ImgStore* imgstore, const ImgStore* imgstore1, int tox, int toy, int changecolor) {
  Blit(imgstore, imgstore1, static_cast<long>(tox) - 1, static_cast<long>(toy) - 1, changecolor);
  return 1;
}

// For fromx 3 the offset is -2, so Blit starts at source column 2, the third, and writes it to
// target column 0.
int ImgStore_bitbltto(ImgStore* imgstore, const ImgStore* imgstore1, int fromx, int fromy) {
  // The same as placing the source so that its pixel (fromx, fromy) lands on the top left.
  Blit(imgstore, imgstore1, 1 - static_cast<long>(fromx), 1 - static_cast<long>(fromy), -1);
  return 1;
}
