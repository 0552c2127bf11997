// Loading, saving, creating and inspecting GIF values, and editing their frames.
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/variables.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "images/gif_arguments.h"
#include "images/gif_builtin_support.h"
#include "images/gif_builtins.h"
#include "images/gif_file.h"
#include "images/gif_image_files.h"
#include "images/gif_translate.h"
#include "images/lzw_codec.h"
#include "images/palette.h"
#include "platform/files.h"

namespace {

// A size a frame may take: it must fit the 16-bit fields and decode within the pixel limit.
bool FrameSizeFits(double w, double h) {
  // The comparison is made in doubles, so w * h cannot overflow before it is tested. A side of 0
  // passes and a negative one does not; a caller that cannot work with 0 has to test for it
  // itself, as GifScaleFrame does.
  return w >= 0 && h >= 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= static_cast<double>(kMaxImagePixels);
}

// The current frame's block, of whatever kind; null without one, the reason in TAGRESULTS.
GIFEXTENSION* CurrentBlock(Variables& vars, Data* gif) {
  if (!gif) return nullptr;
  GIFData& g = Gif(gif);
  // The frame number is an index into extensions, so it runs from 0 to rows - 1. A value of -1,
  // which GifDelFrame leaves after removing the first block, counts as no current frame.
  if (g.frame < 0 || g.frame >= gif->rows) {
    GifReason(vars, "No current frame: GIFSETFRAME names one");
    return nullptr;
  }
  // The block stays owned by its slot. An empty slot gives null here too, but without a reason in
  // TAGRESULTS.
  return g.extensions[g.frame].get();
}

// Block n (1-based, read as positive) of the GIF a variable holds.
GIFEXTENSION* BlockOf(Variables& vars, const Data* gifname, const Data* n) {
  Data* gif = GifInVariable(vars, gifname);
  double index;
  // The number is compared with rows while it is still a double, so a huge one never reaches the
  // cast to int. In a GIF of 3 blocks, 3 gives slot 2 and 4 gives null.
  if (!gif || !DataToPosInt(n, &index) || index > gif->rows) return nullptr;
  return Gif(gif).extensions[static_cast<int>(index) - 1].get();
}

// The answer of SingleText is not tested here: the name simply goes on to the FieldIs tests, and
// the callers answer FALSE when it matches none of their fields.
std::string FieldName(const Data* fieldname) {
  std::string field;
  SingleText(fieldname, &field);
  return field;
}

}  // namespace

// Only the first 13 bytes are read, the signature and the screen descriptor, so TRUE does not
// promise that GifLoad accepts the blocks behind them.
Data* IsGifFile(const FileContext& cx, const Data* filename) {
  std::string physical;
  return DataCreateBool(ResolveImageFile(cx.settings, cx.files, filename, kKudRead, &physical) && gif_check(physical));
}

Data* GifLoad(const FileContext& cx, const Data* filename, const Data* varname) {
  Data* gif = LoadGifFile(cx, filename, nullptr);
  // LoadGifFile has already put the reason in TAGRESULTS, so a bare FALSE is enough.
  if (!gif) return DataCreateFalse();
  // The GIF arrives not yet remapped, so this must come before the variable receives it.
  TranslateGIF(gif);
  return GifReported(cx.vars, StoreResult(cx.vars, varname, gif), "Bad Variable Name");
}

Data* GifSave(const FileContext& cx, const Data* filename, const Data* varname) {
  Data* gif = GifInVariable(cx.vars, varname);
  if (!gif) return GifRefused(cx.vars, "The variable holds no GIF");
  std::string bytes;
  // The whole file is built in memory first: the block budget below depends on its final length,
  // and a GIF that is refused must not touch the file on disk. Writing also encodes changed
  // rasters inside the variable's own value, not in a copy.
  WriteGIFToBuffer(gif, bytes);
  // This is the same budget that ReadGIFFromBuffer applies. For example, 200,000 empty control
  // blocks take 8 bytes each in the file, about 1.6 MB, which pays for just under 38 million bytes
  // of memory; at 192 bytes each they cost 38.4 million, so the save is refused.
  if (!GifBlocksFit(gif, bytes.size()))
    return GifRefused(cx.vars, "The GIF holds more frames than GIFLOAD reads back from a file of its size");
  // SaveImageFile words its own reasons, so none is passed on here.
  return GifReported(cx.vars, SaveImageFile(cx, filename, bytes), "");
}

Data* GifNew(Variables& vars, const Data* varname) { return StoreResult(vars, varname, NewGifValue()); }

Data* GifGet(Variables& vars, const ImageState& images, const Data* fieldname, const Data* returnname) {
  Data* gif = CurrentGif(vars, images);
  // The four fields belong to the screen descriptor, not to a frame, so no current frame is
  // needed, but a GIF without a descriptor has nothing to answer with.
  if (!gif || !Gif(gif).scdesc) return DataCreateFalse();
  const GIFSCDESC& s = *Gif(gif).scdesc;
  std::string field = FieldName(fieldname);
  if (FieldIs(field, "WIDTH")) return StoreNumber(vars, returnname, s.scwidth);
  if (FieldIs(field, "HEIGHT")) return StoreNumber(vars, returnname, s.scheight);
  if (FieldIs(field, "BGCOLOR")) return StoreNumber(vars, returnname, s.bgclr);
  if (FieldIs(field, "PIXASP")) return StoreNumber(vars, returnname, s.pixasp);
  return DataCreateFalse();
}

// Changes the screen descriptor alone; the frames keep their sizes and places, whereas GifScaleGif
// changes both together. The field name is judged before the value, so an unknown field answers
// FALSE even when the value is no number.
Data* GifEdit(Variables& vars, const ImageState& images, const Data* fieldname, const Data* newvalue) {
  Data* gif = CurrentGif(vars, images);
  if (!gif || !Gif(gif).scdesc) return DataCreateFalse();
  GIFSCDESC& s = *Gif(gif).scdesc;
  std::string field = FieldName(fieldname);
  bool size = FieldIs(field, "WIDTH") || FieldIs(field, "HEIGHT");
  if (!size && !FieldIs(field, "BGCOLOR") && !FieldIs(field, "PIXASP")) return DataCreateFalse();
  double value;
  if (!DataToFloat(newvalue, &value)) return DataCreateTrue();                 // not a number: the field stays
  if (size && (value < 0 || value > kMaxImageSide)) return DataCreateFalse();  // would be cut to 16 bits
  if (FieldIs(field, "WIDTH")) s.scwidth = LowBits16(value);
  if (FieldIs(field, "HEIGHT")) s.scheight = LowBits16(value);
  if (FieldIs(field, "BGCOLOR")) s.bgclr = LowBits8(value);
  if (FieldIs(field, "PIXASP")) s.pixasp = LowBits8(value);
  return DataCreateTrue();
}

Data* GifStat(Variables& vars, const ImageState& images, const Data* returnname) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  const GIFData& g = Gif(gif);
  // Row 0 holds the GIF's own state, row 1 the screen and row i + 2 the block in slot i, hence the
  // 2 extra rows. An image row is the widest: it fills columns 0 to 6, hence the 7 columns.
  Data* table = DataSetRowsAndCols(DataCreateText(), 7, 2 + gif->rows);
  auto put = [&](int col, int row, const std::string& text) { DataPutIndex(table, col, row, text); };
  auto number = [](double v) { return NumberToText(v); };
  put(0, 0, "FRAME"), put(1, 0, number(g.frame)), put(2, 0, "COLOR"), put(3, 0, number(g.color));
  GIFSCDESC s = g.scdesc ? *g.scdesc : GIFSCDESC();
  put(0, 1, "SCDESC"), put(1, 1, number(s.scwidth)), put(2, 1, number(s.scheight)), put(3, 1, number(s.bgclr));
  put(4, 1, number(s.pixasp));
  for (int i = 0; i < gif->rows; ++i) {
    int row = i + 2;
    put(0, row, "FRAME"), put(1, row, number(i + 1));
    const GIFEXTENSION* block = g.extensions[i].get();
    // An empty slot keeps its numbered row, so the rows after it still match their block numbers.
    if (!block) continue;
    if (auto* image = std::get_if<GIFIMDESC>(block)) {
      put(2, row, "IMAGE"), put(3, row, number(image->imwidth)), put(4, row, number(image->imheight));
      put(5, row, number(image->xleft)), put(6, row, number(image->ytop));
    } else if (auto* control = std::get_if<GIFCTLEXT>(block)) {
      put(2, row, "CONTROL"), put(3, row, number(control->delay)), put(4, row, number(control->trclr));
    } else {
      // ReadGIFFromBuffer drops these kinds, so a GIF just read from a file has none of them, but
      // the block type allows them.
      put(2, row,
          std::holds_alternative<GIFTXTEXT>(*block)   ? "TEXT"
          : std::holds_alternative<GIFCOMEXT>(*block) ? "COMMENT"
                                                      : "APPLICATION");
    }
  }
  return StoreResult(vars, returnname, table);
}

Data* GifNewFrame(Variables& vars, const ImageState& images, const Data* fromindexdata, const Data* type) {
  Data* gif = CurrentGif(vars, images);
  double n;
  std::string kind;
  if (!gif || !DataToPosInt(fromindexdata, &n) || !SingleText(type, &kind)) return DataCreateFalse();
  // A number past the end means append, and the test is made before the cast so that a huge number
  // cannot overflow. With 3 blocks, 2 gives index 1, while 9 gives index 3, one past the last
  // block.
  int index = n - 1 < gif->rows ? static_cast<int>(n) - 1 : gif->rows;
  if (FieldIs(kind, "IMAGE")) GifInsExtension(gif, index, GIFIMDESC());
  else if (FieldIs(kind, "CONTROL")) GifInsExtension(gif, index, GIFCTLEXT());
  else return DataCreateFalse();
  return DataCreateTrue();
}

Data* GifCopyFrame(Variables& vars, const ImageState& images, const Data* fromvarname, const Data* fromindexdata) {
  Data* gif = CurrentGif(vars, images);
  GIFEXTENSION* source = BlockOf(vars, fromvarname, fromindexdata);
  // Called only for its test and its reason: the copy needs the index, not the block. It is tested
  // ahead of source, so a missing current frame is what gets reported when both are missing.
  if (!CurrentBlock(vars, gif)) return DataCreateFalse();
  if (!source) return GifRefused(vars, "The GIF named holds no frame of that number");
  GifCopyExtension(gif, Gif(gif).frame, *source);
  return DataCreateTrue();
}

Data* GifInsFrame(Variables& vars, const ImageState& images, const Data* fromvarname, const Data* fromindexdata) {
  Data* gif = CurrentGif(vars, images);
  GIFEXTENSION* source = BlockOf(vars, fromvarname, fromindexdata);
  if (!CurrentBlock(vars, gif)) return DataCreateFalse();
  if (!source) return GifRefused(vars, "The GIF named holds no frame of that number");
  // Unlike GifCopyFrame, this adds a block at the current index. The frame number is not adjusted
  // here.
  GifInsExtension(gif, Gif(gif).frame, *source);
  return DataCreateTrue();
}

Data* GifDelFrame(Variables& vars, const ImageState& images) {
  Data* gif = CurrentGif(vars, images);
  if (!CurrentBlock(vars, gif)) return DataCreateFalse();
  GifDeleteExtension(gif, Gif(gif).frame);
  // The block before the deleted one becomes current. Deleting slot 0 leaves -1, so a frame must
  // be named again before the next frame operation.
  Gif(gif).frame -= 1;
  return DataCreateTrue();
}

Data* GifFrameGet(Variables& vars, const ImageState& images, const Data* fieldname, const Data* returnname) {
  GIFEXTENSION* block = CurrentBlock(vars, CurrentGif(vars, images));
  if (!block) return DataCreateFalse();
  std::string field = FieldName(fieldname);
  // The kind of block decides which names are known: WIDTH on a control block or DELAY on an image
  // answers FALSE.
  if (auto* image = std::get_if<GIFIMDESC>(block)) {
    if (FieldIs(field, "WIDTH")) return StoreNumber(vars, returnname, image->imwidth);
    if (FieldIs(field, "HEIGHT")) return StoreNumber(vars, returnname, image->imheight);
    if (FieldIs(field, "XPOS")) return StoreNumber(vars, returnname, image->xleft);
    if (FieldIs(field, "YPOS")) return StoreNumber(vars, returnname, image->ytop);
  } else if (auto* control = std::get_if<GIFCTLEXT>(block)) {
    if (FieldIs(field, "DELAY")) return StoreNumber(vars, returnname, control->delay);
    if (FieldIs(field, "TRCOLOR")) return StoreNumber(vars, returnname, control->trclr);
  }
  return DataCreateFalse();
}

Data* GifFrameEdit(Variables& vars, const ImageState& images, const Data* fieldname, const Data* newvalue) {
  GIFEXTENSION* block = CurrentBlock(vars, CurrentGif(vars, images));
  double value;
  // A value that is no number answers FALSE here, whereas GifEdit answers TRUE for it and leaves
  // its field alone.
  if (!block || !DataToFloat(newvalue, &value)) return DataCreateFalse();
  std::string field = FieldName(fieldname);
  if (auto* image = std::get_if<GIFIMDESC>(block)) {
    bool size = FieldIs(field, "WIDTH") || FieldIs(field, "HEIGHT");
    if (size && (value < 0 || value > kMaxImageSide)) return DataCreateFalse();  // would be cut to 16 bits
    if (FieldIs(field, "WIDTH")) image->imwidth = LowBits16(value);
    else if (FieldIs(field, "HEIGHT")) image->imheight = LowBits16(value);
    else if (FieldIs(field, "XPOS")) image->xleft = LowBits16(value);
    else if (FieldIs(field, "YPOS")) image->ytop = LowBits16(value);
    else return DataCreateFalse();
    return DataCreateTrue();
  }
  if (auto* control = std::get_if<GIFCTLEXT>(block)) {
    if (FieldIs(field, "DELAY")) control->delay = LowBits16(value);
    else if (FieldIs(field, "TRCOLOR")) control->trclr = LowBits8(value);
    else return DataCreateFalse();
    return DataCreateTrue();
  }
  return DataCreateFalse();
}

Data* GifSetOffset(Variables& vars, const ImageState& images, const Data* newx, const Data* newy) {
  CurrentImage current;
  double x, y;
  if (!GetCurrentImage(vars, images, &current) || !DataToPosInt(newx, &x) || !DataToPosInt(newy, &y))
    return DataCreateFalse();
  // The changed flag is not set: the offsets are descriptor fields, which are written afresh with
  // each save, so the encoded pixels stay valid.
  current.image->xleft = LowBits16(x);
  current.image->ytop = LowBits16(y);
  return DataCreateTrue();
}

Data* GifFrameClip(Variables& vars, const ImageState& images, const Data* newwidth, const Data* newheight) {
  CurrentImage current;
  double w, h;
  if (!GetCurrentImage(vars, images, &current) || !DataToPosInt(newwidth, &w) || !DataToPosInt(newheight, &h) ||
      !FrameSizeFits(w, h))
    return DataCreateFalse();
  // FrameSizeFits has bounded both sides, so neither the casts nor LowBits16 lose anything. The
  // raster and the descriptor must take the same size together.
  ImgStore_clip(current.raster, static_cast<int>(w), static_cast<int>(h));
  current.image->imwidth = LowBits16(w);
  current.image->imheight = LowBits16(h);
  // Without this flag a save would write the old encoded bytes under the new size.
  current.image->changedflag = 1;
  return DataCreateTrue();
}

Data* GifScaleFrame(Variables& vars, const ImageState& images, const Data* scalex, const Data* scaley) {
  CurrentImage current;
  double w, h;
  // The two arguments are the new width and height in pixels, not factors. Zero is refused
  // separately because FrameSizeFits lets it through and the sizes are divisors below.
  if (!GetCurrentImage(vars, images, &current) || !DataToInt(scalex, &w) || !DataToInt(scaley, &h) || w == 0 ||
      h == 0 || !FrameSizeFits(w, h))
    return DataCreateFalse();
  GIFIMDESC& image = *current.image;
  // The factors are old size over new: shrinking a width of 100 to 50 passes 2, widening it to 200
  // passes 0.5. The descriptor must therefore still hold the old size here.
  ImgStorePtr scaled =
      ImgStoreScale(current.raster, image.imwidth / w, image.imheight / h, static_cast<int>(w), static_cast<int>(h));
  if (!scaled) return DataCreateFalse();
  // The old raster is released only now, after the scaling has read it and succeeded; a failure
  // above leaves the frame as it was.
  image.imgstore = std::move(scaled);
  image.imwidth = LowBits16(w);
  image.imheight = LowBits16(h);
  image.changedflag = 1;
  return DataCreateTrue();
}

Data* GifScaleGif(Variables& vars, const ImageState& images, const Data* scalex, const Data* scaley) {
  Data* gif = CurrentGif(vars, images);
  double w, h;
  if (!gif || !Gif(gif).scdesc || !DataToInt(scalex, &w) || !DataToInt(scaley, &h) || w <= 0 || h <= 0 ||
      w > kMaxImageSide || h > kMaxImageSide)
    return DataCreateFalse();
  GIFSCDESC& screen = *Gif(gif).scdesc;
  // The old size is kept because the screen fields are overwritten before the second loop, which
  // still needs it.
  double oldw = screen.scwidth, oldh = screen.scheight;
  if (oldw == 0 || oldh == 0) return DataCreateFalse();  // the factors would divide by zero
  // Scaling a 100 x 50 screen to 200 x 25 gives fx 2 and fy 0.5, so an image of 30 x 20 at (10,
  // 10) becomes 60 x 10 at (20, 5).
  double fx = w / oldw, fy = h / oldh;
  // Rounds halves up: 5 at factor 0.5 gives 2.5 and is stored as 3. Both loops use it, so the
  // sizes tested are exactly the sizes stored.
  auto scaled = [](double v, double f) { return std::floor(v * f + 0.5); };
  // Every image must fit at its new size before any is changed.
  for (GIFExtensionPtr& slot : Gif(gif).extensions)
    if (auto* image = slot ? std::get_if<GIFIMDESC>(slot.get()) : nullptr) {
      // Asking for the raster here also makes sure that the second loop, which reads imgstore
      // directly, finds one.
      if (!FrameSizeFits(scaled(image->imwidth, fx), scaled(image->imheight, fy)) || !GifRaster(image))
        return DataCreateFalse();
      if (scaled(image->xleft, fx) > kMaxImageSide || scaled(image->ytop, fy) > kMaxImageSide) return DataCreateFalse();
    }
  screen.scwidth = LowBits16(w);
  screen.scheight = LowBits16(h);
  for (GIFExtensionPtr& slot : Gif(gif).extensions) {
    auto* image = slot ? std::get_if<GIFIMDESC>(slot.get()) : nullptr;
    if (!image) continue;
    image->xleft = LowBits16(scaled(image->xleft, fx));
    image->ytop = LowBits16(scaled(image->ytop, fy));
    image->imwidth = LowBits16(scaled(image->imwidth, fx));
    image->imheight = LowBits16(scaled(image->imheight, fy));
    // The image's width and height are already the new ones here. The factors come from the
    // screen, old over new, so that all images are scaled by the same ratio despite their rounded
    // sizes.
    ImgStorePtr raster = ImgStoreScale(image->imgstore.get(), oldw / w, oldh / h, image->imwidth, image->imheight);
    // An empty raster has nothing to spread: it grows black.
    image->imgstore = raster ? std::move(raster) : ImgStoreCreate(image->imheight, image->imwidth, 8);
    image->changedflag = 1;
  }
  return DataCreateTrue();
}

Data* GifPaste(Variables& vars, const ImageState& images, const Data* fromgifname, const Data* frame, const Data* origx,
               const Data* origy) {
  CurrentImage current;
  double x, y;
  // DataToInt is used where GifSetOffset has DataToPosInt, so a negative position keeps its sign
  // and reaches ImgStore_bitblt.
  if (!GetCurrentImage(vars, images, &current) || !DataToInt(origx, &x) || !DataToInt(origy, &y))
    return DataCreateFalse();
  GIFEXTENSION* block = BlockOf(vars, fromgifname, frame);
  auto* source = block ? std::get_if<GIFIMDESC>(block) : nullptr;
  // The source is only read, decoded first if need be; the changed flag below is set on the
  // current image alone.
  ImgStore* raster = source ? GifRaster(source) : nullptr;
  if (!raster) return DataCreateFalse();
  ImgStore_bitblt(current.raster, raster, static_cast<int>(x), static_cast<int>(y));
  current.image->changedflag = 1;
  return DataCreateTrue();
}

Data* GifCut(Variables& vars, const ImageState& images, const Data* x1, const Data* y1, const Data* x2, const Data* y2,
             const Data* togifname, const Data* toframe) {
  CurrentImage current;
  double left, top, right, bottom, n;
  if (!GetCurrentImage(vars, images, &current) || !DataToPosInt(x1, &left) || !DataToPosInt(y1, &top) ||
      !DataToPosInt(x2, &right) || !DataToPosInt(y2, &bottom) || !DataToPosInt(toframe, &n))
    return DataCreateFalse();
  // Corners 11 and 31 give a width of 20; reversed corners give a negative size, which the next
  // line refuses.
  double w = right - left, h = bottom - top;
  if (!FrameSizeFits(w, h)) return DataCreateFalse();  // a negative area or one too large
  std::string targetname;
  if (!SingleText(togifname, &targetname)) return DataCreateFalse();
  Data* target = GifInVariable(vars, targetname);
  // An empty target variable gets a new GIF with the current one's header and screen, colour table
  // included, so that the pixel values keep their colours. Only the screen size is set to the cut
  // area; a GIF already there keeps its own screen.
  if (!target) {
    Data* fresh = DataCreateGIF();
    const GIFData& from = Gif(current.gif);
    Gif(fresh).header = std::make_unique<GIFHEADER>(from.header ? *from.header : GIFHEADER());
    Gif(fresh).scdesc = std::make_unique<GIFSCDESC>(from.scdesc ? *from.scdesc : GIFSCDESC());
    Gif(fresh).scdesc->scwidth = LowBits16(w);
    Gif(fresh).scdesc->scheight = LowBits16(h);
    PutData(vars, targetname, fresh);
    // The value is fetched again by name, since the variable's own value is the one to edit and a
    // null shows that it took none.
    target = GifInVariable(vars, targetname);
    if (!target) {  // the write was refused
      DataFreeIfNecessary(fresh);
      return DataCreateFalse();
    }
  }
  int index = static_cast<int>(n) - 1;
  // The pixels are taken before the target is touched, because the target may be the current GIF
  // itself.
  ImgStorePtr area = ImgStore_getsubtable(current.raster, static_cast<int>(left), static_cast<int>(top),
                                          static_cast<int>(right), static_cast<int>(bottom));
  // A frame number past the end appends: 5 on a GIF of 2 blocks gives index 2. The copy of the
  // current image brings its flags, offsets and colour table; its pixels and size are replaced
  // below.
  if (index >= target->rows) {
    index = target->rows;
    GifInsExtension(target, index, *current.image);
  }
  // An existing block is overwritten only if it is an image; get_if gives null for another kind,
  // and for an empty slot too.
  auto* image = std::get_if<GIFIMDESC>(Gif(target).extensions[index].get());
  if (!image) return DataCreateFalse();
  image->imgstore = std::move(area);
  image->imwidth = LowBits16(w);
  image->imheight = LowBits16(h);
  image->changedflag = 1;
  return DataCreateTrue();
}

Data* GifDrop(Variables& vars, const ImageState& images) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  GIFData& g = Gif(gif);
  // The first image serves as the pattern for the flattened one, lending its flags and colour
  // table; without any image there is nothing to flatten.
  GIFIMDESC* first = nullptr;
  for (GIFExtensionPtr& slot : g.extensions)
    if ((first = slot ? std::get_if<GIFIMDESC>(slot.get()) : nullptr)) break;
  if (!first) return DataCreateFalse();
  GIFSCDESC screen = g.scdesc ? *g.scdesc : GIFSCDESC();
  // The screen size becomes a raster size here, so it must pass the frame limits before the raster
  // is allocated.
  if (!FrameSizeFits(screen.scwidth, screen.scheight)) return DataCreateFalse();
  GIFIMDESC flat(*first);
  flat.imwidth = screen.scwidth;
  flat.imheight = screen.scheight;
  // The height comes before the width in this call.
  flat.imgstore = ImgStoreCreate(screen.scheight, screen.scwidth, 8);
  flat.changedflag = 1;
  // Each image lands with its top left pixel at (xleft, ytop), counted from 1 as scripts count.
  for (GIFExtensionPtr& slot : g.extensions)
    if (auto* image = slot ? std::get_if<GIFIMDESC>(slot.get()) : nullptr)
      if (ImgStore* raster = GifRaster(image)) ImgStore_bitblt(flat.imgstore.get(), raster, image->xleft, image->ytop);
  // The result holds one image and no control blocks. Images were painted in block order, so later
  // ones land on top of earlier ones.
  Data* dropped = DataCreateGIF();
  Gif(dropped).header = std::make_unique<GIFHEADER>(g.header ? *g.header : GIFHEADER());
  Gif(dropped).scdesc = std::make_unique<GIFSCDESC>(screen);
  GifInsExtensionNoCopy(dropped, 0, std::make_unique<GIFEXTENSION>(std::move(flat)));
  // This replaces the current GIF, so everything needed from g has to be copied before it.
  PutData(vars, images.currentgifname, dropped);
  DataFreeIfNecessary(dropped);
  return DataCreateTrue();
}
