/*
 * Moves the pixels of a GIF onto the fixed palette by way of 256-entry maps from old index to
 * nearest palette index. The global map is built first, then the blocks are walked in file order,
 * because a control block sets the transparent index for the images after it. Images with a local
 * table get a map of their own and lose that table.
 */
#include "images/gif_translate.h"

#include <algorithm>
#include <array>

#include "images/gifdata.h"
#include "images/lzw_codec.h"
#include "images/palette.h"

namespace {

using Translation = std::array<unsigned char, 256>;

// Each entry of a table to its nearest palette index. Every pixel value has an entry: those
// past the table's colours become black. An image with no table at all is taken as grey levels.
Translation TranslationOf(const std::string* table, int ncolors) {
  Translation map{};
  if (!table) {
    for (int p = 0; p < 256; ++p) map[p] = static_cast<unsigned char>(TranslateRGBTriplet(p, p, p));
    return map;
  }
  // The table may be shorter than its flags announce: 256 colours announced with 300 bytes present
  // gives 100 entries.
  int entries = std::min({ncolors, 256, static_cast<int>(table->size() / 3)});
  for (int p = 0; p < entries; ++p) {
    const unsigned char* rgb = reinterpret_cast<const unsigned char*>(table->data()) + 3 * p;
    map[p] = static_cast<unsigned char>(TranslateRGBTriplet(rgb[0], rgb[1], rgb[2]));
  }
  return map;
}

bool UsesFixedPalette(const GIFSCDESC& screen) {
  const auto& palette = GlobalColorTable();
  return screen.colortable.size() == palette.size() &&
         std::equal(palette.begin(), palette.end(), reinterpret_cast<const unsigned char*>(screen.colortable.data()));
}

}  // namespace

int TranslateGIF(Data* gif) {
  GIFData& g = Gif(gif);
  if (!g.scdesc) g.scdesc = std::make_unique<GIFSCDESC>();
  GIFSCDESC& screen = *g.scdesc;
  if (UsesFixedPalette(screen)) return 0;
  bool global = GIFSCDESC_isgct(screen);
  // Must be built before the palette overwrites screen.colortable, its source.
  Translation globalmap = TranslationOf(global ? &screen.colortable : nullptr, GIFSCDESC_ncolors(screen));
  if (global) screen.bgclr = globalmap[screen.bgclr];
  const auto& palette = GlobalColorTable();
  screen.colortable.assign(palette.begin(), palette.end());
  // Sets the table bit and size bits 7, so the flags announce the 256 entries just assigned.
  screen.flags |= 0xF7;
  int transparent = -1;  // the transparent index in force, from the last control block
  for (GIFExtensionPtr& slot : g.extensions) {
    if (!slot) continue;
    if (auto* control = std::get_if<GIFCTLEXT>(slot.get())) {
      // The old index is kept before trclr is overwritten, since the image pixels still use it.
      transparent = (control->flags & 0x01) ? control->trclr : -1;
      control->flags |= 0x01;
      control->trclr = kTransparentIndex;
      continue;
    }
    auto* image = std::get_if<GIFIMDESC>(slot.get());
    if (!image) continue;
    ImgStore* raster = GifRaster(image);
    if (!raster) continue;
    image->changedflag = 1;
    Translation map =
        GIFIMDESC_islct(*image) ? TranslationOf(&image->colortable, GIFIMDESC_ncolors(*image)) : globalmap;
    image->colortable.clear();
    image->size = 8;
    // Announces no local table but keeps the interlace bit: 0xC1 becomes 0x47.
    image->flags = static_cast<std::uint8_t>((image->flags | 0x07) & ~0x80);
    ImgStore_translate(raster, map.data(), transparent);
  }
  // Added after the loop, which would otherwise take its index 217 as the transparent one for
  // images ahead of the file's first control block.
  GifInsExtensionNoCopy(gif, 0, std::make_unique<GIFEXTENSION>(GIFCTLEXT()));
  return 1;
}
