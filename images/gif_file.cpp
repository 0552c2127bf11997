#include "images/gif_file.h"

#include <cstdio>

#include "core/errors.h"
#include "core/guarded_file.h"
#include "images/gifdata.h"
#include "images/le_fields.h"
#include "images/lzw_codec.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

constexpr std::size_t kScreenDescriptorSize = 7;
constexpr std::size_t kTextFixedSize = 13;
constexpr std::size_t kApplicationFixedSize = 12;
// A block costs memory or time beside its bytes: a file of many empty frames, controls or comments
// would cost far more than its few bytes each, so a GIF of more blocks of any kind than this is
// refused.
constexpr std::size_t kMaxBlocks = 16384;

std::string Formatted(const char* format, unsigned value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string_view TakeSubBlocks(LeReader& in) { return in.Take(num_blocks(in.bytes, in.pos)); }

// False when the image is refused: a code size the decoder cannot take, more pixels than a
// request may decode (alone, or with the images before it, counted in *pixels), or data that
// ends before the image is full. A few bytes can claim gigabytes: the raster grows with what
// the data gives.
bool ReadImage(const Settings& settings, LeReader& in, Data* gif, std::size_t* pixels) {
  GIFIMDESC image;
  TakeImageFields(in, &image);
  if (!in.ok) return true;  // cut inside the descriptor: nothing of it is kept
  if (GIFIMDESC_islct(image))
    image.colortable = std::string(in.Take(std::min<std::size_t>(3 * GIFIMDESC_ncolors(image), in.remaining())));
  image.size = in.U8();
  if (!in.ok) return true;
  if (image.size < kMinCodeSizeLow || image.size > kMinCodeSizeHigh) return false;
  const std::size_t npixels = static_cast<std::size_t>(image.imwidth) * image.imheight;
  *pixels += npixels;
  if (npixels > kMaxImagePixels || *pixels > static_cast<std::size_t>(settings.config.gifpixellimit)) return false;
  image.bytes = std::string(TakeSubBlocks(in));
  if (!GifDecodeWhole(&image)) return false;
  GifInsExtensionNoCopy(gif, gif->rows, std::make_unique<GIFEXTENSION>(std::move(image)));
  return true;
}

void ReadControl(LeReader& in, Data* gif) {
  GIFCTLEXT control;
  control.size = in.U8();
  control.flags = in.U8();
  control.delay = in.U16();
  control.trclr = in.U8();
  if (!in.ok) return;
  control.bytes = std::string(TakeSubBlocks(in));
  GifInsExtensionNoCopy(gif, gif->rows, std::make_unique<GIFEXTENSION>(std::move(control)));
}

}  // namespace

std::string AnnouncedTable(const std::string& table, int ncolors) {
  std::string out = table.substr(0, 3 * static_cast<std::size_t>(ncolors));
  out.resize(3 * static_cast<std::size_t>(ncolors), '\0');
  return out;
}

void PutHeaderAndScreen(const GIFData& g, std::string& out) {
  out += g.header ? g.header->sigver : GIFHEADER().sigver;
  GIFSCDESC screen = g.scdesc ? *g.scdesc : GIFSCDESC();
  PutU16(out, screen.scwidth);
  PutU16(out, screen.scheight);
  PutU8(out, screen.flags);
  PutU8(out, screen.bgclr);
  PutU8(out, screen.pixasp);
}

void PutImageFields(const GIFIMDESC& image, std::string& out) {
  PutU8(out, kImageId);
  PutU16(out, image.xleft);
  PutU16(out, image.ytop);
  PutU16(out, image.imwidth);
  PutU16(out, image.imheight);
  PutU8(out, image.flags);
}

void PutControlFields(const GIFCTLEXT& control, std::string& out) {
  PutU8(out, kExtensionId);
  PutU8(out, kControlLabel);
  PutU8(out, control.size);
  PutU8(out, control.flags);
  PutU16(out, control.delay);
  PutU8(out, control.trclr);
}

void TakeImageFields(LeReader& in, GIFIMDESC* image) {
  image->xleft = in.U16();
  image->ytop = in.U16();
  image->imwidth = in.U16();
  image->imheight = in.U16();
  image->flags = in.U8();
}

std::size_t num_blocks(std::string_view bytes, std::size_t pos) {
  std::size_t at = pos;
  while (at < bytes.size()) {
    std::size_t length = static_cast<unsigned char>(bytes[at]);
    at += length + 1;
    if (length == 0) break;
  }
  return std::min(at, bytes.size()) - std::min(pos, bytes.size());
}

GifRead ReadGIFFromBuffer(const Settings& settings, Errors& errors, std::string_view bytes, Data** answer,
                          std::size_t* end) {
  *answer = nullptr;
  Data* gif = DataCreateGIF();
  GIFData& g = Gif(gif);
  LeReader in{bytes};
  g.header = std::make_unique<GIFHEADER>();
  std::string_view head = bytes.substr(0, 6);
  g.header->sigver.replace(0, head.size(), head);
  in.pos = head.size();
  g.scdesc = std::make_unique<GIFSCDESC>();
  GIFSCDESC& screen = *g.scdesc;
  screen.scwidth = in.U16();
  screen.scheight = in.U16();
  screen.flags = in.U8();
  screen.bgclr = in.U8();
  screen.pixasp = in.U8();
  if (in.ok && GIFSCDESC_isgct(screen))
    screen.colortable = std::string(in.Take(std::min<std::size_t>(3 * GIFSCDESC_ncolors(screen), in.remaining())));
  std::size_t pixels = 0;
  for (std::size_t blocks = 0; in.ok && !in.AtEnd(); ++blocks) {
    std::uint8_t id = in.U8();
    if (id == kTrailer || id == 0x00) break;
    if (blocks == kMaxBlocks) {
      DataFree(gif);
      return GifRead::kRefused;
    }
    if (id == kImageId) {
      if (!ReadImage(settings, in, gif, &pixels)) {
        DataFree(gif);
        return GifRead::kRefused;
      }
      continue;
    }
    if (id != kExtensionId) {
      ErrmsgPrintf(errors, "Read GIF From File - Unknown Type %02Xh", id);
      DataFree(gif);
      return GifRead::kBroken;
    }
    std::uint8_t label = in.U8();
    if (!in.ok) break;
    switch (label) {
      case kControlLabel: ReadControl(in, gif); break;
      case kTextLabel: in.Take(std::min(kTextFixedSize, in.remaining())), TakeSubBlocks(in); break;
      case kApplicationLabel: in.Take(std::min(kApplicationFixedSize, in.remaining())), TakeSubBlocks(in); break;
      case kCommentLabel: TakeSubBlocks(in); break;
      default:
        ErrmsgPrintf(errors, "Unknown Extension in ReadGIFFromFile %02Xh", label);
        DataFree(gif);
        return GifRead::kBroken;
    }
  }
  if (end) *end = in.ok ? in.pos : bytes.size();
  *answer = gif;
  return GifRead::kRead;
}

void WriteGIFToBuffer(Data* data, std::string& out) {
  GIFData& g = Gif(data);
  PutHeaderAndScreen(g, out);
  GIFSCDESC screen = g.scdesc ? *g.scdesc : GIFSCDESC();
  // The table as the flags announce it, so that the file stays readable whatever its length.
  if (GIFSCDESC_isgct(screen)) out += AnnouncedTable(screen.colortable, GIFSCDESC_ncolors(screen));
  for (GIFExtensionPtr& slot : g.extensions) {
    if (!slot) exit_message("Error Trying To Write NULL Extension to GIF FILE");
    if (auto* image = std::get_if<GIFIMDESC>(slot.get())) {
      GIFIMDESC_compress(image);
      PutImageFields(*image, out);
      if (GIFIMDESC_islct(*image)) out += AnnouncedTable(image->colortable, GIFIMDESC_ncolors(*image));
      PutU8(out, image->size);
      if (image->bytes.empty()) PutU8(out, 0);
      else out += image->bytes;
    } else if (auto* control = std::get_if<GIFCTLEXT>(slot.get())) {
      PutControlFields(*control, out);
      if (control->bytes.empty()) PutU8(out, 0);
      else out += control->bytes;
    } else {
      exit_message(Formatted("Unknown Extension in WriteGIFToFile %02Xh", ExtensionLabel(*slot)));
    }
  }
  PutU8(out, kTrailer);
}

int gif_check(std::string_view filename) {
  GuardedFile f = myfopen(filename, "rb");
  if (!f) return 0;
  char head[6 + kScreenDescriptorSize];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return 0;
  std::string_view sig(head, 6);
  return (sig == "GIF87a" || sig == "GIF89a") ? 1 : 0;
}
