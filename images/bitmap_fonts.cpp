// Bitmap fonts: font files, the font builders, the font choice of the current GIF, text
// measurement and drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "files/file_tests.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "images/bmp_reader.h"
#include "images/gif_arguments.h"
#include "images/gif_builtin_support.h"
#include "images/gif_builtins.h"
#include "images/gif_file.h"
#include "images/gif_image_files.h"
#include "images/gif_translate.h"
#include "images/le_fields.h"
#include "images/lzw_codec.h"
#include "images/palette.h"
#include "library/delimited_files.h"
#include "platform/files.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

// A font keeps its blocks in runs of 256, one run a resolution. The glyph and the metrics of
// character c at resolution r both sit at r * 256 + c, so 'A' (65) at resolution 2 is entry 577,
// while logicalspecs has one entry a run.
constexpr int kGlyphs = 256;
// A glyph's metrics lie well inside a raster's 16-bit sides; a file's larger ones are damage.
constexpr double kLargestMetric = 1 << 20;

// A position or measure as a whole number of pixels: beyond this it lies off every raster
// anyway, and two of them still add up within an int. Not a number counts as far off.
int PixelCoordinate(double v) {
  constexpr double kFar = 1 << 29;
  // Not a number fails both comparisons and takes the last arm, so the cast only sees values that
  // an int can hold; casting any other double is undefined.
  return v > kFar ? static_cast<int>(kFar) : v > -kFar ? static_cast<int>(v) : -static_cast<int>(kFar);
}

// Whether each measure of a glyph is a number of a glyph's size.
bool MetricsFit(const MyMetrics& m) {
  // The test is written as a negated <= because not a number fails every comparison: it is refused
  // here, while a plain > would let it through.
  for (double v : {m.offsetx, m.offsety, m.cellincx, m.cellincy})
    if (!(std::fabs(v) <= kLargestMetric)) return false;
  return true;
}

// The font records after the GIF of a font file; missing bytes read as zeros. False when a
// metric is not a number of a glyph's size.
bool ReadFontRecords(std::string_view bytes, Data* font) {
  // The counts come from the blocks already loaded: 512 rows mean 2 logical specs, then 512
  // metrics. The order of the fields must stay the one PutFontRecords writes. On false the font is
  // left half filled, and the caller has to free it.
  LeReader in{bytes};
  GIFData& g = Gif(font);
  g.logicalspecs.assign(static_cast<std::size_t>(font->rows / kGlyphs), LogicalSpecs());
  for (LogicalSpecs& s : g.logicalspecs) s.logx = in.I32(), s.logy = in.I32();
  g.mymetrics.emplace(static_cast<std::size_t>(font->rows));
  for (MyMetrics& m : *g.mymetrics) {
    m.offsetx = in.F64(), m.offsety = in.F64(), m.cellincx = in.F64(), m.cellincy = in.F64();
    if (!MetricsFit(m)) return false;
  }
  return true;
}

// Writes the specs of all resolutions first and the metrics after them, with no counts, since
// ReadFontRecords derives those from the number of blocks. A value without metrics gets none
// written.
void PutFontRecords(const GIFData& g, std::string& out) {
  for (const LogicalSpecs& s : g.logicalspecs) PutI32(out, s.logx), PutI32(out, s.logy);
  if (g.mymetrics)
    for (const MyMetrics& m : *g.mymetrics)
      PutF64(out, m.offsetx), PutF64(out, m.offsety), PutF64(out, m.cellincx), PutF64(out, m.cellincy);
}

// The font the current GIF names, with the resolutions in use; false without a usable one
// (no font name, no font in the variable, fewer than 256 glyphs).
struct FontInUse {
  Data* gif = nullptr;
  Data* font = nullptr;
  // res picks the glyphs that are drawn, align the metrics by which the text advances. CurrentFont
  // has already brought both into range, so they can be used as indices directly.
  int res = 0, align = 0;
};

// With 3 resolutions, -1 becomes 0 and 7 becomes 2. The count must be at least 1, or the answer
// would be -1; CurrentFont checks that first.
int TrueResolution(int asked, int count) { return asked < 0 ? 0 : asked >= count ? count - 1 : asked; }

bool CurrentFont(Variables& vars, const ImageState& images, FontInUse* use) {
  // The GIF holds only the name of the font's variable, so the font is looked up again on each
  // call. The pointers in use belong to the variables and are not freed by the functions that
  // receive them.
  use->gif = CurrentGif(vars, images);
  if (!use->gif || !Gif(use->gif).font) return false;
  use->font = GifInVariable(vars, *Gif(use->gif).font);
  if (!use->font || !IsFont(use->font) || FontResolutions(use->font) < 1) return false;
  int count = FontResolutions(use->font);
  use->res = TrueResolution(Gif(use->gif).fontresolution, count);
  use->align = TrueResolution(Gif(use->gif).fontalignresolution, count);
  return true;
}

// Nothing is checked here: res must be in range and the font must have metrics. The character is
// unsigned because a negative char would index before its run.
const MyMetrics& Metrics(const Data* font, int res, unsigned char c) {
  return (*Gif(font).mymetrics)[res * kGlyphs + c];
}
int Logx(const Data* font, int res) { return Gif(font).logicalspecs[res].logx; }

// Null when the place is empty or holds a block that is not an image, so callers test the result
// before reading sizes or a raster.
GIFIMDESC* Glyph(Data* font, int res, unsigned char c) {
  GIFEXTENSION* block = Gif(font).extensions[res * kGlyphs + c].get();
  return block ? std::get_if<GIFIMDESC>(block) : nullptr;
}

// Largest ascent and descent of the glyphs of a resolution.
void AscentDescent(Data* font, int res, int* ascent, int* descent) {
  *ascent = 0, *descent = 0;
  // offsety is the height of a glyph's top above the baseline: a glyph 12 high with offsety 9 asks
  // for an ascent of 9 and a descent of 3. The ascent counts characters without a picture too, the
  // descent needs the picture's height. Both start at 0 and so never turn negative.
  for (int c = 0; c < kGlyphs; ++c) {
    GIFIMDESC* glyph = Glyph(font, res, static_cast<unsigned char>(c));
    double offsety = Metrics(font, res, static_cast<unsigned char>(c)).offsety;
    *ascent = std::max(*ascent, PixelCoordinate(offsety));
    if (glyph) *descent = std::max(*descent, PixelCoordinate(glyph->imheight - offsety));
  }
}

// The ratio of the two resolutions; false when the align resolution has no dots per inch.
bool Ratio(const FontInUse& use, double* ratio) {
  // The ratio turns align units into pixels of the drawn resolution: 300 dots over 100 gives 3.
  // Only the divisor has to be tested for zero.
  if (Logx(use.font, use.align) == 0) return false;
  *ratio = static_cast<double>(Logx(use.font, use.res)) / Logx(use.font, use.align);
  return true;
}

// Draws the text at column x with its first baseline at y; with a pen, moves it as drawing goes.
Data* DrawText(Variables& vars, const ImageState& images, const Data* string, int x, int y, bool pen) {
  FontInUse use;
  CurrentImage current;
  std::string text;
  double ratio;
  // All the conditions are tested before the first glyph, so a FALSE answer leaves both the raster
  // and the pen as they were.
  if (!CurrentFont(vars, images, &use) || !GetCurrentImage(vars, images, &current) || !SingleText(string, &text) ||
      !Ratio(use, &ratio))
    return DataCreateFalse();
  int ascent, descent;
  AscentDescent(use.font, use.res, &ascent, &descent);
  GIFData& g = Gif(current.gif);
  int color = g.color;
  double p = 0;  // the pen's advance, cut to whole units glyph by glyph
  // Kept as a double, so that a text with very many line breaks cannot overflow an int;
  // PixelCoordinate bounds it when a glyph is placed.
  double baseline = y;
  for (unsigned char c : text) {
    if (c == '\n') {
      baseline += ascent + descent;
      p = 0;
      if (pen) g.peny = PixelCoordinate(static_cast<double>(g.peny) + ascent + descent);
      continue;
    }
    GIFIMDESC* glyph = Glyph(use.font, use.res, c);
    ImgStore* raster = glyph ? GifRaster(glyph) : nullptr;
    const MyMetrics& am = Metrics(use.font, use.align, c);
    if (raster) {
      // The place is worked out afresh from the total advance, so rounding does not pile up from
      // glyph to glyph. With p 10, offsetx 1, ratio 2 and x 5 it is floor(22.5) + 5 = 27.
      int gx = PixelCoordinate(std::floor((p + am.offsetx) * ratio + 0.5) + x);
      if (c != ' ')
        ImgStore_fontbitblt(current.raster, raster, gx,
                            PixelCoordinate(std::trunc(baseline) - Metrics(use.font, use.res, c).offsety), color);
      // gx is already in pixels of the drawn resolution, so the pen adds that resolution's advance
      // and not the align one. A space paints nothing but still moves the pen.
      if (pen) g.penx = PixelCoordinate(gx + Metrics(use.font, use.res, c).cellincx);
    }
    // A character without a raster advances too. Cutting after each glyph matters: two advances of
    // 7.6 give 7 and then 14, not 15. GifStringWidth must cut in the same way, or measured and
    // drawn text would differ.
    p = std::trunc(p + am.cellincx);
  }
  current.image->changedflag = 1;
  return DataCreateTrue();
}

// Common path of the font measures below: find the font, compute one number, store it under the
// name. value is a plain function pointer, so the lambdas passed in cannot capture anything.
Data* StoreFontNumber(Variables& vars, const ImageState& images, const Data* name, int (*value)(const FontInUse&)) {
  FontInUse use;
  if (!CurrentFont(vars, images, &use)) return DataCreateFalse();
  return StoreNumber(vars, name, value(use));
}

// Resolves a file of the font directory.
std::string InDirectory(const Settings& settings, Files& files, const std::string& dir, const std::string& name,
                        int access) {
  return constructfilename(settings, files, dir + "/" + name, access);
}

// Character 65 with "BMP" gives "065.BMP"; the zeros in front are part of the file name the
// builders look for.
std::string GlyphName(int c, const char* extension) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.%s", c, extension);
  return name;
}

// Writes the built font: "TRUE", or "FALSE" with the reason in TAGRESULTS when the file cannot be
// written.
Data* WriteFont(const FileContext& cx, Data* font, const Data* outputfile) {
  // The GIF must come first: GifLoadFont parses it from the start of the file and hands whatever
  // follows to ReadFontRecords.
  std::string bytes;
  WriteGIFToBuffer(font, bytes);
  PutFontRecords(Gif(font), bytes);
  return SaveImageFile(cx, outputfile, bytes);
}

// Why a glyph measure stops the font from being read back; empty when every one fits.
std::string MetricsRefusal(const Data* font, const std::string& dir) {
  const std::vector<MyMetrics>& read = *Gif(font).mymetrics;
  // Uses the same test as ReadFontRecords, so that what the builders accept and what the loader
  // accepts cannot drift apart. The font must already have its metrics, as NewFont gives it.
  if (std::all_of(read.begin(), read.end(), MetricsFit)) return {};
  return Fmt("%s holds a glyph measure beyond %.0f", dir.c_str(), kLargestMetric);
}

void MakeTransparent(ImgStore* raster, int transparent) {
  // A negative index means that no colour is to become transparent, and a character without a
  // picture has no raster; both are left alone.
  if (raster && transparent >= 0)
    ImgStore_switchcolors(raster, static_cast<unsigned char>(transparent), kTransparentIndex);
}

// A text glyph: a line of four metrics, then one line a pixel row ('x' ink, else white). Its
// pixels are added to *pixels before its raster is made; none is made over `limit`.
ImgStorePtr load_text(Errors& errors, const std::string& filename, MyMetrics* metrics, std::size_t* pixels,
                      std::size_t limit) {
  *metrics = MyMetrics();
  bool ok = false;
  Data* table = ReadDelimitedTable(errors, filename, ",", nullptr, &ok);
  // A file that cannot be read, or that holds at most one cell, gives no raster and leaves the
  // metrics at their defaults. The builder then goes on with an empty glyph.
  if (!ok || !table || table->rows * table->cols <= 1) {
    if (table) DataFree(table);
    return nullptr;
  }
  auto number = [&](int col) { return std::atof(DataGetIndex(table, col, 0).c_str()); };
  *metrics = {number(0), number(1), number(2), number(3)};
  // The first pixel row sets the width for the whole glyph: longer rows after it are cut, shorter
  // ones are filled with white. Only the width is capped here; the caller checks the number of
  // rows.
  int width = static_cast<int>(std::min<std::size_t>(DataGetIndex(table, 0, 1).size(), kMaxImageSide));
  *pixels += static_cast<std::size_t>(table->rows - 1) * static_cast<std::size_t>(width);
  // Null stands for a missing file as well as for too many pixels, so the caller tells them apart
  // by comparing *pixels with the limit again.
  if (*pixels > limit) {
    DataFree(table);
    return nullptr;
  }
  // The first line holds the metrics, so a file of 12 lines makes 11 pixel rows, and line r fills
  // row r - 1.
  ImgStorePtr raster = ImgStoreCreate(table->rows - 1, width, 8);
  for (int r = 1; r < table->rows; ++r) {
    std::string line = DataGetIndex(table, 0, r);
    for (int x = 0; x < raster->colcnt; ++x)
      raster->at(x, r - 1) =
          (x < static_cast<int>(line.size()) && (line[x] == 'x' || line[x] == 'X')) ? kBlackIndex : kWhiteIndex;
  }
  DataFree(table);
  return raster;
}

void PutGlyph(Data* font, int c, ImgStorePtr raster) {
  GIFIMDESC image;
  if (raster) {
    // The sizes are read before the move: the order in which arguments are evaluated is not fixed,
    // and the raster could already be gone. Without a raster an image with default fields still
    // takes the place, so the run keeps its 256 entries.
    int w = raster->colcnt, h = raster->rowcnt;
    image = GIFIMDESCCreate4(w, h, std::move(raster));
  }
  Gif(font).extensions[c] = std::make_unique<GIFEXTENSION>(std::move(image));
}

std::string PixelLimitRefusal(const std::string& dir, std::size_t limit) {
  return Fmt("The glyphs of %s hold more than the GifPixelLimit of %zu pixels together", dir.c_str(), limit);
}

// The glyphs of one font share the bound of one loaded image.
std::size_t FontPixelLimit(const Settings& settings) { return static_cast<std::size_t>(settings.config.gifpixellimit); }

// Makes one resolution with room for 256 blocks, 256 metrics and one logical spec, which the
// builders then fill by index. The caller owns the result and frees it on every way out.
Data* NewFont() {
  Data* font = NewGifValue();
  DataSetRowsAndColsGIF(font, 1, kGlyphs);
  Gif(font).mymetrics.emplace(kGlyphs);
  Gif(font).logicalspecs.assign(1, LogicalSpecs());
  return font;
}

}  // namespace

Data* GifLoadFont(const FileContext& cx, const Data* filename, const Data* varname) {
  std::string rest;
  Data* font = LoadGifFile(cx, filename, &rest);
  if (!font) return DataCreateFalse();
  // The records are read from what follows the GIF, before the colours are translated, so a
  // damaged font is dropped early. It is freed here only on this refusal; once handed to
  // StoreResult it is not touched again.
  if (!ReadFontRecords(rest, font)) {
    DataFree(font);
    return GifRefused(cx.vars, filename->first() + " holds a glyph measure that is no number of a glyph's size");
  }
  TranslateGIF(font);
  return GifReported(cx.vars, StoreResult(cx.vars, varname, font), "Bad Variable Name");
}

Data* GifSaveFont(const FileContext& cx, const Data* filename, const Data* varname) {
  Data* font = GifInVariable(cx.vars, varname);
  if (!font) return GifRefused(cx.vars, "The variable holds no GIF");
  return GifReported(cx.vars, WriteFont(cx, font, filename), "");
}

// Builds a one-resolution font from binary files: METRICS.MET with four doubles a character,
// LOG.LOG with two whole numbers, and bitmaps from 000.BMP to 255.BMP. The four unnamed arguments
// are ignored. A bitmap that cannot be read leaves an empty glyph.
Data* GifConstructFontTransparent(const FileContext& cx, const Data* directory, const Data* outputfile, const Data*,
                                  const Data*, const Data*, const Data*, const Data* transparentcolor) {
  std::string dir;
  SingleText(directory, &dir);
  Data* isdir = f_isdir(cx, dir);
  bool found = isdir->first() == "TRUE";
  DataFree(isdir);
  // The fatal messages are the system's own and terse: "a" no such directory, "b" no
  // METRICS.MET in it, "DataCreateFalse3" no LOG.LOG, "DataCreateFalse4" the font not written.
  if (!found) exit_message("a");
  std::string metrics, logs;
  if (!ReadWholeFile(InDirectory(cx.settings, cx.files, dir, "METRICS.MET", kKudRead), metrics)) exit_message("b");
  if (!ReadWholeFile(InDirectory(cx.settings, cx.files, dir, "LOG.LOG", kKudRead), logs))
    exit_message("DataCreateFalse3");
  Data* font = NewFont();
  LeReader specs{logs};
  // Braces evaluate their items from left to right, so logx is read before logy; the metrics below
  // depend on the same rule. As arguments of a function call the reads could happen in another
  // order.
  Gif(font).logicalspecs[0] = {specs.I32(), specs.I32()};
  LeReader m{metrics};
  for (MyMetrics& g : *Gif(font).mymetrics) g = {m.F64(), m.F64(), m.F64(), m.F64()};
  // A font that GIFLOADFONT would refuse is not built.
  std::string refusal = MetricsRefusal(font, dir + "/METRICS.MET");
  if (!refusal.empty()) {
    DataFree(font);
    return GifRefused(cx.vars, refusal);
  }
  int transparent = ReturnClosestColor(transparentcolor);
  const std::size_t limit = FontPixelLimit(cx.settings);
  std::size_t pixels = 0;
  for (int c = 0; c < kGlyphs; ++c) {
    // Each glyph's name goes through the resolver, so that a build stays inside the trees.
    ImgStorePtr raster =
        load_bmp(InDirectory(cx.settings, cx.files, dir, GlyphName(c, "BMP"), kKudRead), &pixels, limit);
    // load_bmp also gives null for a missing or unsuitable bitmap, so only the running total shows
    // that the limit was passed.
    if (pixels > limit) {
      DataFree(font);
      return GifRefused(cx.vars, PixelLimitRefusal(dir, limit));
    }
    MakeTransparent(raster.get(), transparent);
    PutGlyph(font, c, std::move(raster));
  }
  Data* written = WriteFont(cx, font, outputfile);
  DataFree(font);
  if (written->first() != "TRUE") exit_message("DataCreateFalse4");
  return GifReported(cx.vars, written, "");
}

// Builds the same kind of font from text: log.log for the logical spec, and 000.txt to 255.txt for
// metrics and pixels together. Where GifConstructFontTransparent stops with a fatal message, this
// one returns a refusal.
Data* GifMakeFontTransparent(const FileContext& cx, const Data* directory, const Data* outputfile, const Data*,
                             const Data*, const Data*, const Data*, const Data* transparentcolor) {
  std::string dir;
  if (!SingleText(directory, &dir)) return GifRefused(cx.vars, "Bad Directory Name");
  Data* isdir = f_isdir(cx, dir);
  bool found = isdir->first() == "TRUE";
  DataFree(isdir);
  if (!found) return GifRefused(cx.vars, dir + " is no directory");
  bool ok = false;
  Data* log =
      ReadDelimitedTable(cx.errors, InDirectory(cx.settings, cx.files, dir, "log.log", kKudRead), ",", nullptr, &ok);
  if (!ok || !log || DataIsError(log) || log->rows * log->cols < 2) {
    if (log) DataFree(log);
    return GifRefused(cx.vars, dir + "/log.log is missing or holds fewer than two numbers");
  }
  Data* font = NewFont();
  // Counts cells along the rows, so the two numbers may share a line or stand on two: with 2
  // columns field 1 is column 1 of row 0, with 1 column it is column 0 of row 1.
  auto field = [&](int i) { return DataGetIndex(log, i % log->cols, i / log->cols); };
  Gif(font).logicalspecs[0] = {static_cast<std::int32_t>(std::atof(field(0).c_str())),
                               static_cast<std::int32_t>(std::atof(field(1).c_str()))};
  DataFree(log);
  int transparent = ReturnClosestColor(transparentcolor);
  const std::size_t limit = FontPixelLimit(cx.settings);
  std::size_t pixels = 0;
  for (int c = 0; c < kGlyphs; ++c) {
    ImgStorePtr raster = load_text(cx.errors, InDirectory(cx.settings, cx.files, dir, GlyphName(c, "txt"), kKudRead),
                                   &(*Gif(font).mymetrics)[c], &pixels, limit);
    if (pixels > limit) {
      DataFree(font);
      return GifRefused(cx.vars, PixelLimitRefusal(dir, limit));
    }
    if (raster && raster->rowcnt > kMaxImageSide) {
      DataFree(font);
      return GifRefused(cx.vars,
                        Fmt("%s/%s holds more than %d rows", dir.c_str(), GlyphName(c, "txt").c_str(), kMaxImageSide));
    }
    MakeTransparent(raster.get(), transparent);
    PutGlyph(font, c, std::move(raster));
  }
  // A font that GIFLOADFONT would refuse is not built.
  std::string refusal = MetricsRefusal(font, dir);
  // This has to wait until after the loop, because here the metrics arrive with the glyph files.
  if (!refusal.empty()) {
    DataFree(font);
    return GifRefused(cx.vars, refusal);
  }
  Data* written = WriteFont(cx, font, outputfile);
  DataFree(font);
  return GifReported(cx.vars, written, "");
}

// Adds the first resolution of another font to the current GIF, which must itself be a font.
// Adding a font to itself is refused, since the blocks would shift while they are being read.
Data* GifFontAddFont(Variables& vars, const ImageState& images, const Data* varname) {
  Data* gif = CurrentGif(vars, images);
  Data* added = GifInVariable(vars, varname);
  if (!gif || !IsFont(gif) || !added || !IsFont(added) || FontResolutions(added) < 1 || added == gif)
    return DataCreateFalse();
  int count = FontResolutions(gif);
  auto zero_width = [](Data* font, int res) {
    GIFIMDESC* glyph = Glyph(font, res, '0');
    return glyph ? glyph->imwidth : 0;
  };
  // The new run goes before the first one whose '0' is wider, which keeps narrow to wide order.
  // With widths 6 and 12, a new 9 goes to place 1 and a new 12 to place 2, after its equal.
  int k = count;
  for (int r = 0; r < count; ++r)
    if (zero_width(gif, r) > zero_width(added, 0)) {
      k = r;
      break;
    }
  for (int c = 0; c < kGlyphs; ++c) {
    // Rising c keeps the run in character order, each insertion pushing the later blocks back by
    // one. The metrics are assigned rather than inserted, so this relies on GifInsExtension having
    // made room for them at the same index.
    GifInsExtension(gif, k * kGlyphs + c, *Gif(added).extensions[c]);
    (*Gif(gif).mymetrics)[k * kGlyphs + c] = (*Gif(added).mymetrics)[c];
  }
  GIFData& g = Gif(gif);
  g.logicalspecs.insert(g.logicalspecs.begin() + k, Gif(added).logicalspecs[0]);
  // Keeps one spec for each run of 256 blocks, so 512 rows leave exactly 2.
  g.logicalspecs.resize(static_cast<std::size_t>(gif->rows / kGlyphs));
  return DataCreateTrue();
}

Data* GifSetFont(Variables& vars, const ImageState& images, const Data* name) {
  Data* gif = CurrentGif(vars, images);
  std::string text;
  if (!gif || !SingleText(name, &text)) return DataCreateFalse();
  // Only the name is kept, cut to kFontNameSize - 1 characters. Whether a font is there is not
  // tested until CurrentFont looks it up.
  Gif(gif).font = text.substr(0, kFontNameSize - 1);
  return DataCreateTrue();
}

Data* GifFont(Variables& vars, const ImageState& images, const Data* returnfontname) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  return StoreResult(vars, returnfontname, DataCreateString(Gif(gif).font.value_or("")));
}

Data* GifSetFontRes(Variables& vars, const ImageState& images, const Data* n) {
  Data* gif = CurrentGif(vars, images);
  double value;
  if (!gif || !DataToInt(n, &value)) return DataCreateFalse();
  // Stored as asked, even beyond the font's resolutions. TrueResolution clamps it at each use, so
  // it may be set before a font is chosen, and GifGetFontRes gives back the unclamped number.
  Gif(gif).fontresolution = static_cast<int>(value);
  return DataCreateTrue();
}

Data* GifGetFontRes(Variables& vars, const ImageState& images, const Data* name) {
  Data* gif = CurrentGif(vars, images);
  return gif ? StoreNumber(vars, name, Gif(gif).fontresolution) : DataCreateFalse();
}

Data* GifSetFontAlignRes(Variables& vars, const ImageState& images, const Data* n) {
  Data* gif = CurrentGif(vars, images);
  double value;
  if (!gif || !DataToInt(n, &value)) return DataCreateFalse();
  Gif(gif).fontalignresolution = static_cast<int>(value);
  return DataCreateTrue();
}

Data* GifGetFontAlignRes(Variables& vars, const ImageState& images, const Data* name) {
  Data* gif = CurrentGif(vars, images);
  return gif ? StoreNumber(vars, name, Gif(gif).fontalignresolution) : DataCreateFalse();
}

Data* GifFontDotsPerInch(Variables& vars, const ImageState& images, const Data* name) {
  return StoreFontNumber(vars, images, name, [](const FontInUse& u) { return Logx(u.font, u.res); });
}

Data* GifFontAlignDotsPerInch(Variables& vars, const ImageState& images, const Data* name) {
  return StoreFontNumber(vars, images, name, [](const FontInUse& u) { return Logx(u.font, u.align); });
}

Data* GifFontWidth(Variables& vars, const ImageState& images, const Data* name) {
  return StoreFontNumber(vars, images, name, [](const FontInUse& u) {
    int widest = 0;
    for (int c = 0; c < kGlyphs; ++c)
      if (GIFIMDESC* glyph = Glyph(u.font, u.res, static_cast<unsigned char>(c)))
        widest = std::max<int>(widest, glyph->imwidth);
    return widest;
  });
}

Data* GifFontAscending(Variables& vars, const ImageState& images, const Data* name) {
  return StoreFontNumber(vars, images, name, [](const FontInUse& u) {
    int a, d;
    AscentDescent(u.font, u.res, &a, &d);
    return a;
  });
}

Data* GifFontDescending(Variables& vars, const ImageState& images, const Data* name) {
  return StoreFontNumber(vars, images, name, [](const FontInUse& u) {
    int a, d;
    AscentDescent(u.font, u.res, &a, &d);
    return d;
  });
}

Data* GifFontHeight(Variables& vars, const ImageState& images, const Data* name) {
  return StoreFontNumber(vars, images, name, [](const FontInUse& u) {
    int a, d;
    AscentDescent(u.font, u.res, &a, &d);
    // The same sum by which DrawText moves the baseline at a line break.
    return a + d;
  });
}

Data* GifStringWidth(Variables& vars, const ImageState& images, const Data* string, const Data* name) {
  FontInUse use;
  std::string text;
  double ratio;
  if (!CurrentFont(vars, images, &use) || !SingleText(string, &text) || !Ratio(use, &ratio)) return DataCreateFalse();
  double w = 0;
  // Follows DrawText's advance in align units and scales only the total: two advances of 7.6 give
  // 14, and with a ratio of 2 the width is 28. A line break is not special here and adds its own
  // advance.
  for (unsigned char c : text) w = std::trunc(w + Metrics(use.font, use.align, c).cellincx);
  return StoreNumber(vars, name, std::floor(w * ratio + 0.5));
}

Data* GifDrawText(Variables& vars, const ImageState& images, const Data* string, const Data* xleft,
                  const Data* ybaseline, const Data*) {
  double x, y;
  if (!DataToInt(xleft, &x) || !DataToInt(ybaseline, &y)) return DataCreateFalse();
  return DrawText(vars, images, string, static_cast<int>(x), static_cast<int>(y), false);
}

Data* GifPenDrawText(Variables& vars, const ImageState& images, const Data* string) {
  Data* gif = CurrentGif(vars, images);
  if (!gif) return DataCreateFalse();
  // The pen goes in by value, so moving it while drawing does not shift the column the text
  // started from. It is left behind the last glyph, where the next call continues.
  return DrawText(vars, images, string, Gif(gif).penx, Gif(gif).peny, true);
}
