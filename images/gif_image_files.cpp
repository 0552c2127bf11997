#include "images/gif_image_files.h"

#include "core/errors.h"
#include "files/file_context.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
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
  if (!ResolveImageFile(cx.settings, cx.files, filename, kKudRead, &physical) || !gif_check(physical) ||
      !ReadWholeFile(physical, bytes))
    return nullptr;
  Data* gif = nullptr;
  std::size_t end = 0;
  if (ReadGIFFromBuffer(cx.settings, cx.errors, bytes, &gif, &end) == GifRead::kBroken) exit_message(cx.errors.errmsg);
  if (gif && rest) *rest = bytes.substr(end);
  return gif;
}

bool SaveImageFile(const Settings& settings, Files& files, const Data* filename, std::string_view bytes) {
  std::string physical;
  return ResolveImageFile(settings, files, filename, kKudWrite, &physical) && WriteFileReplacing(physical, bytes);
}

Data* NewGifValue() {
  Data* gif = DataCreateGIF();
  GIFData& g = Gif(gif);
  g.header = std::make_unique<GIFHEADER>();
  g.scdesc = std::make_unique<GIFSCDESC>();
  g.scdesc->flags = 0xF7;
  g.scdesc->colortable.assign(GlobalColorTable().begin(), GlobalColorTable().end());
  GifInsExtension(gif, 0, GIFCTLEXT());
  return gif;
}
