/*
 * Holds the steps that the image built-ins repeat: unpacking a text argument, finding a GIF,
 * storing a result and leaving a reason in TAGRESULTS. GetCurrentImage builds on CurrentGif and
 * goes on to the frame and its raster, stopping at the first step that fails. The GIF pointers
 * handed out are not the caller's to free, whereas a value given to StoreResult is used up whether
 * or not it gets stored.
 */
#include "images/gif_builtin_support.h"

#include <cmath>

#include "core/mystring.h"
#include "core/variables.h"
#include "files/tag_results.h"
#include "images/lzw_codec.h"

bool SingleText(const Data* data, std::string* text) {
  if (data->type != DATA_TEXT || data->rows != 1 || data->cols != 1) return false;
  *text = data->first();
  return true;
}

Data* StoreResult(Variables& vars, const Data* varname, Data* value) {
  std::string name;
  if (!SingleText(varname, &name)) {
    // The value already belongs to this function, so the path that stores nothing has to free it.
    DataFree(value);
    return DataCreateFalse();
  }
  PutData(vars, name, value);
  DataFreeIfNecessary(value);  // a write the sandbox refused keeps nothing
  return DataCreateTrue();
}

Data* StoreNumber(Variables& vars, const Data* varname, double number) {
  return StoreResult(vars, varname, DataCreateNumber(number));
}

Data* GifInVariable(Variables& vars, const std::string& name) {
  Data* gif = GetDataGIF(vars, name);
  if (gif->type == DATA_GIF) return gif;
  // GetDataGIF can answer a value of another type; it is released here so that callers need only
  // test for null.
  DataFreeIfNecessary(gif);
  return nullptr;
}

Data* GifInVariable(Variables& vars, const Data* name) {
  std::string text;
  return SingleText(name, &text) ? GifInVariable(vars, text) : nullptr;
}

void GifReason(Variables& vars, std::string_view reason) { SetTagResults(vars, "FALSE", reason); }

Data* GifRefused(Variables& vars, std::string_view reason) {
  GifReason(vars, reason);
  return DataCreateFalse();
}

Data* GifReported(Variables& vars, Data* answer, std::string_view reason) {
  if (answer->first() == "TRUE") SetTagResults(vars, "TRUE", "OK");
  // With no reason of its own, a failure keeps the one the failed call left.
  else if (!reason.empty()) GifReason(vars, reason);
  return answer;
}

Data* CurrentGif(Variables& vars, const ImageState& images) {
  Data* gif = GetCurrentGIF(vars, images);
  if (!gif)
    GifReason(vars, images.currentgifname.empty() ? "No current GIF: GIFSETCURRENT names one"
                                                  : images.currentgifname + ", the current GIF, holds no GIF");
  return gif;
}

bool GetCurrentImage(Variables& vars, const ImageState& images, CurrentImage* current) {
  current->gif = CurrentGif(vars, images);
  if (!current->gif) return false;
  current->image = GetCurrentGIFExtensionUncompressed(current->gif);
  if (!current->image) {
    GifReason(vars, "No current image frame: GIFSETFRAME names an image frame");
    return false;
  }
  // A borrowed pointer: image->imgstore keeps ownership, so the raster lasts only as long as the
  // frame holds that store.
  current->raster = current->image->imgstore.get();
  return true;
}

unsigned char DrawingColor(const Data* gif) {
  int color = Gif(gif).color;
  return color < 0 ? 255 : static_cast<unsigned char>(color);
}

// The fraction is dropped and higher bits are masked off, so 65537 gives 1 and -1 gives 65535.
std::uint16_t LowBits16(double number) { return static_cast<std::uint16_t>(static_cast<long long>(number) & 0xFFFF); }
// Masked the same way to 8 bits: 300 gives 44.
std::uint8_t LowBits8(double number) { return static_cast<std::uint8_t>(static_cast<long long>(number) & 0xFF); }

bool FieldIs(const std::string& field, const char* name) { return EqualsIgnoreCase(field, name); }
