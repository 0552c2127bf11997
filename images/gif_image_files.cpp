/*
 * Connects the image built-ins with the file system: it turns a script's file name into a physical
 * one, loads and saves whole files through memory, and makes the starting value of a new GIF.
 * Loading resolves the name, tests the file's kind and signature, and only then parses it.
 * Ordinary failures leave a reason in TAGRESULTS, while a GIF with an unknown block ends the run.
 */
#include "images/gif_image_files.h"

#include "core/errors.h"
#include "files/file_context.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "images/gif_builtin_support.h"
#include "images/gif_file.h"
#include "images/gifdata.h"
#include "images/palette.h"
#include "platform/files.h"

bool ResolveImageFile(const Settings& settings, Files& files, const Data* filename, int kud_access_type,
                      std::string* physical) {
  std::string name;
  if (!SingleText(filename, &name)) return false;
  *physical = constructfilename(settings, files, name, kud_access_type);
  return !physical->empty();
}

Data* LoadGifFile(const FileContext& cx, const Data* filename, std::string* rest) {
  std::string physical, bytes;
  if (!ResolveImageFile(cx.settings, cx.files, filename, kKudRead, &physical)) {
    GifReason(cx.vars, "Bad File Name");
    return nullptr;
  }
  // ResolveImageFile succeeded, so the argument is a single text and first() is the name as the
  // script gave it.
  const std::string& shown = filename->first();
  if (!IsRegularFile(physical)) {
    GifReason(cx.vars, NoSuchFileReason(shown));
    return nullptr;
  }
  if (!gif_check(physical) || !ReadWholeFile(physical, bytes)) {
    GifReason(cx.vars, shown + " is no GIF file: it does not begin GIF87a or GIF89a");
    return nullptr;
  }
  Data* gif = nullptr;
  std::size_t end = 0;
  GifRead read = ReadGIFFromBuffer(cx.settings, cx.errors, bytes, &gif, &end);
  if (read == GifRead::kBroken) exit_message(cx.errors.errmsg);
  // A refused GIF was already freed by the reader and leaves this null.
  if (!gif) {
    GifReason(cx.vars, shown + " is refused: " + cx.errors.errmsg);
    return nullptr;
  }
  // Bytes behind the trailer are no error; they are copied only for a caller that asks.
  if (rest) *rest = bytes.substr(end);
  return gif;
}

Data* SaveImageFile(const FileContext& cx, const Data* filename, std::string_view bytes) {
  std::string physical;
  if (!ResolveImageFile(cx.settings, cx.files, filename, kKudWrite, &physical))
    return GifRefused(cx.vars, "Bad File Name");
  if (!WriteFileReplacing(physical, bytes)) return GifRefused(cx.vars, "Cannot write " + filename->first());
  return DataCreateTrue();
}

Data* NewGifValue() {
  Data* gif = DataCreateGIF();
  GIFData& g = Gif(gif);
  g.header = std::make_unique<GIFHEADER>();
  g.scdesc = std::make_unique<GIFSCDESC>();
  // WriteGIFToBuffer cuts or pads the table to the length these flags announce, so the two must
  // change together.
  g.scdesc->flags = 0xF7;
  g.scdesc->colortable.assign(GlobalColorTable().begin(), GlobalColorTable().end());
  GifInsExtension(gif, 0, GIFCTLEXT());
  return gif;
}
