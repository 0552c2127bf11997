// ISGIF, the current GIF and frame, and the colour built-ins.
#include <vector>

#include "images/gif_arguments.h"
#include "images/gif_builtin_support.h"
#include "images/gif_builtins.h"
#include "images/lzw_codec.h"
#include "images/palette.h"

namespace {

// The longest name the current GIF may have.
constexpr std::size_t kMaxCurrentName = 99;

}  // namespace

// A table or GIF given as the name is simply "FALSE" here, with no reason written.
Data* IsGif(Variables& vars, const Data* name) { return DataCreateBool(GifInVariable(vars, name) != nullptr); }

Data* GifSetCurrent(Variables& vars, ImageState& images, const Data* name) {
  std::string text;
  // A name of 99 characters still passes; one of 100 is refused.
  if (!SingleText(name, &text) || text.size() > kMaxCurrentName) return GifRefused(vars, "Bad Variable Name");
  // Tested before the assignment, so a refused name cannot replace a working one.
  if (!GifInVariable(vars, text)) return GifRefused(vars, text + " holds no GIF");
  images.currentgifname = text;
  return DataCreateTrue();
}

Data* GifCurrent(Variables& vars, const ImageState& images, const Data* varname) {
  if (images.currentgifname.empty()) return DataCreateFalse();
  return StoreResult(vars, varname, DataCreateString(images.currentgifname));
}

Data* GifSetFrame(Variables& vars, const ImageState& images, const Data* n) {
  Data* gif = CurrentGif(vars, images);
  double frame;
  // A missing GIF has already left its reason through CurrentGif; a bad number answers without
  // one. The GIF's rows serve as its frame count: with 3 rows, 3 passes and is stored as index 2,
  // while 4 fails.
  if (!gif || !DataToPosInt(n, &frame) || frame > gif->rows) return DataCreateFalse();
  Gif(gif).frame = static_cast<int>(frame) - 1;
  return DataCreateTrue();
}

Data* GifFrame(Variables& vars, const ImageState& images, const Data* varname) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  return StoreNumber(vars, varname, Gif(gif).frame + 1.0);
}

Data* GifSetColor(Variables& vars, const ImageState& images, const Data* color) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  // Stored before it is tested, so an unrecognised colour answers "FALSE" and also leaves the GIF
  // with no colour set; the previous colour is not kept.
  Gif(gif).color = ReturnClosestColor(color);
  return DataCreateBool(Gif(gif).color >= 0);
}

Data* GifColor(Variables& vars, const ImageState& images, const Data* varname) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  int color = Gif(gif).color;
  // No palette entry stands for an unset colour: it is stored as an empty cell.
  std::string text = color == kTransparentIndex ? "TRANSPARENT" : color < 0 ? "" : PaletteIndexText(color);
  return StoreResult(vars, varname, DataCreateString(text));
}

Data* GifGetColors(Variables& vars, const ImageState& images, const Data* varname) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  // One flag for each palette index, shared by all frames, so a colour used in several of them is
  // listed once.
  int present[256] = {};
  // A slot may be empty or hold something other than an image; such slots, and images that give no
  // raster, add no colours.
  for (GIFExtensionPtr& slot : Gif(gif).extensions)
    if (auto* image = slot ? std::get_if<GIFIMDESC>(slot.get()) : nullptr)
      if (ImgStore* raster = GifRaster(image)) ImgStore_colors(raster, present);
  Data* table = DataCreateText();
  int row = 0;
  // Starting just below the transparent index keeps that entry out of the list. The row advances
  // only for a colour that was found, so the table has no gaps.
  for (int index = kTransparentIndex - 1; index >= 0; --index)
    if (present[index]) DataPutIndex(table, 0, row++, PaletteIndexText(index));
  return StoreResult(vars, varname, table);
}

Data* GifColorToColor(Variables& vars, const ImageState& images, const Data* fromcolordata, const Data* tocolordata) {
  CurrentImage current;
  if (!GetCurrentImage(vars, images, &current)) return DataCreateFalse();
  int from = ReturnClosestColor(fromcolordata), to = ReturnClosestColor(tocolordata);
  // A negative index means the colour was not recognised. It has to be stopped here, because the
  // casts below would turn it into a valid-looking palette index.
  if (from < 0 || to < 0) return DataCreateFalse();
  ImgStore_switchcolors(current.raster, static_cast<unsigned char>(from), static_cast<unsigned char>(to));
  // Set even when no pixel had the old colour, as the switch does not report whether it changed
  // anything.
  current.image->changedflag = 1;
  return DataCreateTrue();
}

Data* GifPenColorToColor(Variables& vars, const ImageState& images, const Data* tocolordata) {
  CurrentImage current;
  if (!GetCurrentImage(vars, images, &current)) return DataCreateFalse();
  // Reads the colour field itself rather than DrawingColor, so that an unset colour fails the test
  // below and does not stand for 255.
  int from = Gif(current.gif).color, to = ReturnClosestColor(tocolordata);
  if (from < 0 || to < 0) return DataCreateFalse();
  ImgStore_switchcolors(current.raster, static_cast<unsigned char>(from), static_cast<unsigned char>(to));
  current.image->changedflag = 1;
  return DataCreateTrue();
}
