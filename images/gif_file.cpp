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
// What a block kept from a file costs in memory beside its bytes (its record, an image's raster
// record), a little above what they measure; blocks that are dropped cost only their bytes.
constexpr std::size_t kImageCost = 320;
constexpr std::size_t kControlCost = 192;
constexpr const char* kTooManyFrames = "the file holds more frames than its size allows";

std::size_t GifBlockCost(const GIFEXTENSION& block) {
  return std::holds_alternative<GIFIMDESC>(block) ? kImageCost : kControlCost;
}

std::size_t GifBlockBudget(std::size_t file_bytes) { return (std::size_t{24} << 20) + 8 * file_bytes; }

std::string Formatted(const char* format, unsigned value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string_view TakeSubBlocks(LeReader& in) { return in.Take(num_blocks(in.bytes, in.pos)); }

// The reason when the image is refused: a code size the decoder cannot take, more pixels than a
// request may decode (alone, or with the images before it, counted in *pixels), or data that
// ends before the image is full; empty when it is read. A few bytes can claim gigabytes: the
// raster grows with what the data gives.
std::string ReadImage(const Settings& settings, LeReader& in, Data* gif, std::size_t* pixels) {
  GIFIMDESC image;
  TakeImageFields(in, &image);
  if (!in.ok) return {};  // cut inside the descriptor: nothing of it is kept
  if (GIFIMDESC_islct(image))
    image.colortable = std::string(in.Take(std::min<std::size_t>(3 * GIFIMDESC_ncolors(image), in.remaining())));
  image.size = in.U8();
  if (!in.ok) return {};
  if (image.size < kMinCodeSizeLow || image.size > kMinCodeSizeHigh)
    return Formatted("an image's code size is %u, outside 2 to 11", image.size);
  const std::size_t npixels = static_cast<std::size_t>(image.imwidth) * image.imheight;
  *pixels += npixels;
  if (npixels > kMaxImagePixels) return "an image holds more pixels than one image may have";
  if (*pixels > static_cast<std::size_t>(settings.config.gifpixellimit))
    return "the images hold more pixels together than the GifPixelLimit of karvis.conf";
  image.bytes = std::string(TakeSubBlocks(in));
  if (!GifDecodeWhole(&image)) return "an image's data ends before the image is full";
  GifInsExtensionNoCopy(gif, gif->rows, std::make_unique<GIFEXTENSION>(std::move(image)));
  return {};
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

bool GifBlocksFit(const Data* gif, std::size_t file_bytes) {
  std::size_t cost = 0;
  for (const GIFExtensionPtr& slot : Gif(gif).extensions)
    if (slot) cost += GifBlockCost(*slot);
  return cost <= GifBlockBudget(file_bytes);
}

GifRead ReadGIFFromBuffer(const Settings& settings, Errors& errors, std::string_view bytes, Data** answer,
                          std::size_t* end) {
  *answer = nullptr;
  Data* gif = DataCreateGIF();
  auto refuse = [&](const std::string& reason) {
    SetErrmsg(errors, reason);
    DataFree(gif);
    return GifRead::kRefused;
  };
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
  const std::size_t budget = GifBlockBudget(bytes.size());
  std::size_t cost = 0, counted = 0;
  // Each block kept is paid for before the next one is read, and the last one after the loop.
  auto within_budget = [&] {
    for (; counted < static_cast<std::size_t>(gif->rows); ++counted) cost += GifBlockCost(*g.extensions[counted]);
    return cost <= budget;
  };
  while (in.ok && !in.AtEnd()) {
    if (!within_budget()) return refuse(kTooManyFrames);
    std::uint8_t id = in.U8();
    if (id == kTrailer || id == 0x00) break;
    if (id == kImageId) {
      std::string reason = ReadImage(settings, in, gif, &pixels);
      if (!reason.empty()) return refuse(reason);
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
  if (!within_budget()) return refuse(kTooManyFrames);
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
      // A frame nothing was drawn on has no data yet: its blank raster is written, so that the
      // file holds the pixels its size announces.
      if (image->bytes.empty() && image->imwidth > 0 && image->imheight > 0 && GifRaster(image)) image->changedflag = 1;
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
