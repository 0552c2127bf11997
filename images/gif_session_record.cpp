// The image record of the session variable file, little-endian fields after the type code.
#include <cstdio>

#include "core/errors.h"
#include "images/gif_file.h"
#include "images/gif_value.h"
#include "images/gifdata.h"
#include "images/le_fields.h"
#include "images/lzw_codec.h"

namespace {

// The smallest record of a block, so that a count larger than the bytes left is damage.
constexpr std::size_t kSmallestBlockRecord = 6;

// Writes the length as a 32-bit count before the raw bytes, so NULs inside the data survive and
// TakeBytes knows where to stop. An empty string still costs the four count bytes.
void PutBytes(std::string& out, const std::string& bytes) {
  PutI32(out, static_cast<std::int32_t>(bytes.size()));
  out += bytes;
}

// Takes the block by non-const reference because an image may be encoded in place first. The order
// of fields is the format: ReadBlock takes them back in the same sequence, so a change here needs
// its twin there.
void WriteBlock(GIFEXTENSION& block, std::string& out) {
  if (auto* image = std::get_if<GIFIMDESC>(&block)) {
    // Has to run before the length is taken and the bytes are written, so that a changed raster
    // goes out in its encoded form.
    GIFIMDESC_compress(image);
    PutImageFields(*image, out);
    PutU8(out, image->size);
    // This length counts the compressed data alone, although the colour table comes between the
    // two. The reader works out the table's length from the flags: with 0x87 it is 3 * 256 = 768
    // bytes.
    PutI32(out, static_cast<std::int32_t>(image->bytes.size()));
    // The reader takes exactly three bytes for each announced colour, so the table must go out at
    // that size whatever length colortable has.
    if (GIFIMDESC_islct(*image)) out += AnnouncedTable(image->colortable, GIFIMDESC_ncolors(*image));
    out += image->bytes;
    return;
  }
  if (auto* control = std::get_if<GIFCTLEXT>(&block)) {
    // This branch returns before the shared id and label below, so PutControlFields has to supply
    // both; ReadBlock expects them ahead of the size byte.
    PutControlFields(*control, out);
    PutBytes(out, control->bytes);
    return;
  }
  // The remaining kinds share these two lead bytes. A comment without data is the shortest record,
  // 1 + 1 + 4 = 6 bytes, which is where kSmallestBlockRecord comes from.
  PutU8(out, kExtensionId);
  PutU8(out, ExtensionLabel(block));
  if (auto* text = std::get_if<GIFTXTEXT>(&block)) {
    PutU8(out, text->size);
    PutU16(out, text->xleft);
    PutU16(out, text->ytop);
    PutU16(out, text->txwidth);
    PutU16(out, text->txheight);
    PutU8(out, text->cewidth);
    PutU8(out, text->ceheight);
    PutU8(out, text->fgclr);
    PutU8(out, text->bgclr);
    PutBytes(out, text->bytes);
  } else if (auto* app = std::get_if<GIFAPPEXT>(&block)) {
    PutU8(out, app->size);
    // Neither string has a count in front. The reader takes 8 and then 3 bytes, so any other
    // length would shift everything after it.
    out += app->apname;
    out += app->apcode;
    PutBytes(out, app->bytes);
  } else if (auto* comment = std::get_if<GIFCOMEXT>(&block)) {
    PutBytes(out, comment->bytes);
  }
}

// A counted byte string; false for a negative count or one past the end.
bool TakeBytes(LeReader& in, std::string* out) {
  std::int32_t length = in.I32();
  // The sign is tested before the cast to size_t, which would turn -1 into an enormous length.
  if (!in.ok || length < 0) return false;
  *out = std::string(in.Take(static_cast<std::size_t>(length)));
  return in.ok;
}

// Answers null for a record cut short or an unknown label, which the caller treats as damage to
// the whole value.
GIFExtensionPtr ReadBlock(LeReader& in) {
  std::uint8_t id = in.U8();
  if (!in.ok) return nullptr;
  if (id == kImageId) {
    GIFIMDESC image;
    TakeImageFields(in, &image);
    image.size = in.U8();
    std::int32_t length = in.I32();
    // The length is checked here but used only after the colour table, which lies between it and
    // the data.
    if (!in.ok || length < 0) return nullptr;
    if (GIFIMDESC_islct(image))
      image.colortable = std::string(in.Take(3 * static_cast<std::size_t>(GIFIMDESC_ncolors(image))));
    image.bytes = std::string(in.Take(static_cast<std::size_t>(length)));
    // One test covers both takes above, the table and the data.
    if (!in.ok) return nullptr;
    return std::make_unique<GIFEXTENSION>(std::move(image));
  }
  std::uint8_t label = in.U8();
  bool ok = in.ok;
  GIFEXTENSION block;
  switch (label) {
    case kControlLabel: {
      GIFCTLEXT control;
      control.size = in.U8();
      control.flags = in.U8();
      control.delay = in.U16();
      control.trclr = in.U8();
      // TakeBytes answers in.ok, so a fixed field that was cut short above is caught here too; the
      // other kinds rely on the same.
      ok = TakeBytes(in, &control.bytes);
      block = std::move(control);
      break;
    }
    case kTextLabel: {
      GIFTXTEXT text;
      text.size = in.U8();
      text.xleft = in.U16();
      text.ytop = in.U16();
      text.txwidth = in.U16();
      text.txheight = in.U16();
      text.cewidth = in.U8();
      text.ceheight = in.U8();
      text.fgclr = in.U8();
      text.bgclr = in.U8();
      ok = TakeBytes(in, &text.bytes);
      block = std::move(text);
      break;
    }
    case kApplicationLabel: {
      GIFAPPEXT app;
      app.size = in.U8();
      app.apname = std::string(in.Take(8));
      app.apcode = std::string(in.Take(3));
      ok = TakeBytes(in, &app.bytes);
      block = std::move(app);
      break;
    }
    case kCommentLabel: {
      GIFCOMEXT comment;
      ok = TakeBytes(in, &comment.bytes);
      block = std::move(comment);
      break;
    }
    default: return nullptr;  // an unknown label is damage like any other
  }
  if (!ok) return nullptr;
  return std::make_unique<GIFEXTENSION>(std::move(block));
}

}  // namespace

void DataWriteToFileGIF(const Data* data, std::string& out) {
  // The const of data does not reach the picture behind its pointer, which lets WriteBlock update
  // the images.
  GIFData& g = static_cast<GIFData&>(*data->gifdata);  // changed rasters are encoded on the way
  PutHeaderAndScreen(g, out);
  // A GIF without a screen record writes an empty table, a count of 0.
  PutBytes(out, g.scdesc ? g.scdesc->colortable : std::string());
  PutI32(out, g.color);
  PutI32(out, g.frame);
  PutI32(out, g.fontresolution);
  PutI32(out, g.fontalignresolution);
  if (g.font) {
    PutU8(out, 1);
    // Cut to 99 characters and padded to 100, so at least one NUL always ends the name.
    std::string field = g.font->substr(0, kFontNameSize - 1);
    field.resize(kFontNameSize, '\0');
    out += field;
  } else {
    PutU8(out, 0);
  }
  // The reader expects this many blocks, while the loop below writes one for each slot, so rows
  // must agree with extensions.size().
  PutI32(out, data->rows);
  PutI32(out, data->cols);
  for (GIFExtensionPtr& slot : g.extensions) {
    // The record has no form for an empty slot, and the dereference below needs a block.
    if (!slot) exit_message("Error Trying To Write NULL Extension to VarTable");
    WriteBlock(*slot, out);
  }
  PutI32(out, g.mymetrics ? 1 : 0);
  if (!g.mymetrics) return;
  std::vector<LogicalSpecs> specs = g.logicalspecs;
  // The arrays have no counts of their own: the reader derives them from rows. Resizing copies
  // makes them fit without touching the value. For 600 rows that is 2 specs and 600 metrics.
  specs.resize(static_cast<std::size_t>(data->rows / 256));
  for (const LogicalSpecs& s : specs) {
    PutI32(out, s.logx);
    PutI32(out, s.logy);
  }
  std::vector<MyMetrics> metrics = *g.mymetrics;
  metrics.resize(static_cast<std::size_t>(data->rows));
  for (const MyMetrics& m : metrics) {
    PutF64(out, m.offsetx);
    PutF64(out, m.offsety);
    PutF64(out, m.cellincx);
    PutF64(out, m.cellincy);
  }
}

// Reads through its own cursor and moves reader.pos only on success. On damage the half-built
// value is freed, null is returned and the caller's position stays where it was.
Data* DataReadFromFileGIF(ByteReader& reader) {
  LeReader in{reader.bytes, reader.pos};
  Data* gif = DataCreateGIF();
  GIFData& g = Gif(gif);
  auto damaged = [&]() -> Data* {
    DataFree(gif);
    return nullptr;
  };
  g.header = std::make_unique<GIFHEADER>();
  g.header->sigver = std::string(in.Take(6));
  g.scdesc = std::make_unique<GIFSCDESC>();
  g.scdesc->scwidth = in.U16();
  g.scdesc->scheight = in.U16();
  g.scdesc->flags = in.U8();
  g.scdesc->bgclr = in.U8();
  g.scdesc->pixasp = in.U8();
  if (!TakeBytes(in, &g.scdesc->colortable)) return damaged();
  g.color = in.I32();
  g.frame = in.I32();
  g.fontresolution = in.I32();
  g.fontalignresolution = in.I32();
  std::uint8_t hasfont = in.U8();
  if (hasfont == 1) {
    std::string_view field = in.Take(kFontNameSize);
    // The name ends at its NUL, and at the field's last byte when a damaged file has none.
    g.font = std::string(field.substr(0, std::min(field.find('\0'), kFontNameSize - 1)));
  }
  std::int32_t rows = in.I32();
  std::int32_t cols = in.I32();
  // Stops a damaged count before reserve can ask for huge memory. With 60 bytes left, for example,
  // at most 60 / 6 = 10 blocks are possible.
  if (!in.ok || rows < 0 || static_cast<std::size_t>(rows) > in.remaining() / kSmallestBlockRecord) return damaged();
  g.extensions.reserve(static_cast<std::size_t>(rows));
  for (std::int32_t i = 0; i < rows; ++i) {
    GIFExtensionPtr block = ReadBlock(in);
    if (!block) return damaged();
    g.extensions.push_back(std::move(block));
  }
  gif->rows = rows;
  gif->cols = cols;
  std::int32_t hasmetrics = in.I32();
  if (!in.ok) return damaged();
  if (hasmetrics != 0) {
    std::size_t nspecs = static_cast<std::size_t>(rows / 256), nmetrics = static_cast<std::size_t>(rows);
    // Checked before the arrays are sized: a spec is two 4-byte integers, a metrics record four
    // 8-byte doubles. A font of 256 blocks needs 8 + 8192 = 8200 bytes.
    if (in.remaining() < nspecs * 8 + nmetrics * 32) return damaged();
    g.logicalspecs.resize(nspecs);
    for (LogicalSpecs& s : g.logicalspecs) {
      s.logx = in.I32();
      s.logy = in.I32();
    }
    // Setting the optional is what makes the value a font for IsFont, even when there are no rows.
    g.mymetrics.emplace(nmetrics);
    for (MyMetrics& m : *g.mymetrics) {
      m.offsetx = in.F64();
      m.offsety = in.F64();
      m.cellincx = in.F64();
      m.cellincy = in.F64();
    }
  }
  if (!in.ok) return damaged();
  reader.pos = in.pos;
  return gif;
}
