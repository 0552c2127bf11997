// GIF values: the record, the value hooks of the language core, the block list and the current
// GIF of the request.
#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "core/variables.h"
#include "images/gifdata.h"
#include "images/lzw_codec.h"

// Written out because the raster is held by a unique pointer, which cannot be copied by default. A
// new field of the struct has to be added to this list as well, or copies will lose it.
GIFIMDESC::GIFIMDESC(const GIFIMDESC& other)
    : xleft(other.xleft),
      ytop(other.ytop),
      imwidth(other.imwidth),
      imheight(other.imheight),
      flags(other.flags),
      size(other.size),
      colortable(other.colortable),
      bytes(other.bytes),
      changedflag(other.changedflag),
      imgstore(ImgStore_copy(other.imgstore.get())) {}

GIFIMDESC GIFIMDESCCreate4(int w, int h, ImgStorePtr imgstore) {
  GIFIMDESC image;
  // The casts keep the low 16 bits, so 65536 would become 0; callers must stay within
  // kMaxImageSide.
  image.imwidth = static_cast<std::uint16_t>(w);
  image.imheight = static_cast<std::uint16_t>(h);
  image.imgstore = std::move(imgstore);
  // The new image has a raster but no compressed bytes yet, so the raster must count as the newer
  // of the two.
  image.changedflag = 1;
  return image;
}

bool GIFSCDESC_isgct(const GIFSCDESC& s) { return (s.flags & 0x80) != 0; }
// Size bits 7 give 1 << 8 = 256 and bits 0 give 2. The table bit is not looked at here, whereas
// GIFIMDESC_ncolors answers 0 without a local table.
int GIFSCDESC_ncolors(const GIFSCDESC& s) { return 1 << ((s.flags & 7) + 1); }
bool GIFIMDESC_islct(const GIFIMDESC& i) { return (i.flags & 0x80) != 0; }
bool GIFIMDESC_isinterlaced(const GIFIMDESC& i) { return (i.flags & 0x40) != 0; }
int GIFIMDESC_ncolors(const GIFIMDESC& i) { return GIFIMDESC_islct(i) ? 1 << ((i.flags & 7) + 1) : 0; }

std::uint8_t ExtensionLabel(const GIFEXTENSION& extension) {
  // Indexed by the variant's alternative, so the order must follow the type list of GIFEXTENSION:
  // comment before application.
  static constexpr std::uint8_t kLabels[] = {kImageId, kControlLabel, kTextLabel, kCommentLabel, kApplicationLabel};
  return kLabels[extension.index()];
}

Data* DataCreateGIF() {
  Data* data = DataCreateVoid();
  data->type = DATA_GIF;
  data->rows = 0;
  data->cols = 1;
  data->text.clear();
  data->gifdata.reset(new GIFData());
  return data;
}

GIFData& Gif(Data* data) { return static_cast<GIFData&>(*data->gifdata); }
const GIFData& Gif(const Data* data) { return static_cast<const GIFData&>(*data->gifdata); }

// rows repeats the size of the block array, and bounds checks elsewhere trust it, so whatever
// resizes extensions must end with this call.
void GifSyncRows(Data* data) { data->rows = static_cast<int>(Gif(data).extensions.size()); }

Data* DataCopyGIF(const Data* data) {
  Data* copy = DataCreateGIF();
  const GIFData& from = Gif(data);
  GIFData& to = Gif(copy);
  if (from.header) to.header = std::make_unique<GIFHEADER>(*from.header);
  if (from.scdesc) to.scdesc = std::make_unique<GIFSCDESC>(*from.scdesc);
  to.extensions.reserve(from.extensions.size());
  // Copies the block itself, raster included, so the two values share nothing; an empty slot stays
  // empty.
  for (const GIFExtensionPtr& slot : from.extensions)
    to.extensions.push_back(slot ? std::make_unique<GIFEXTENSION>(*slot) : nullptr);
  copy->rows = data->rows;
  copy->cols = data->cols;
  return copy;
}

Data* DataFlushGIF(Data* data) {
  GIFData& g = Gif(data);
  g.extensions.clear();
  g.header.reset();
  g.scdesc.reset();
  data->rows = 0;
  return data;
}

namespace {

// A font keeps one metrics record a block and one specs record a resolution.
void ResizeFontArrays(GIFData& g) {
  // A value without metrics is not a font and has nothing to resize. Specs go by whole
  // resolutions: 600 blocks keep 2.
  if (!g.mymetrics) return;
  g.mymetrics->resize(g.extensions.size());
  g.logicalspecs.resize(g.extensions.size() / 256);
}

}  // namespace

Data* GIFData::CopyValue(const Data* data) const { return DataCopyGIF(data); }
Data* GIFData::SetRowsAndCols(Data* data, int cols, int rows) { return DataSetRowsAndColsGIF(data, cols, rows); }
void GIFData::WriteValue(const Data* data, std::string& out) const { DataWriteToFileGIF(data, out); }
Data* GIFData::FlushValue(Data* data) { return DataFlushGIF(data); }

// The column count is ignored. Negative rows count as 0, growth adds empty slots, and shrinking
// destroys blocks from the end.
Data* DataSetRowsAndColsGIF(Data* data, int, int rows) {
  GIFData& g = Gif(data);
  g.extensions.resize(static_cast<std::size_t>(std::max(rows, 0)));
  ResizeFontArrays(g);
  GifSyncRows(data);
  return data;
}

void GifDeleteExtension(Data* data, int index) {
  GIFData& g = Gif(data);
  if (index < 0 || index >= data->rows) return;
  g.extensions.erase(g.extensions.begin() + index);
  // Erased at the block's own index before the resize, which only cuts the tail and would leave
  // later blocks with their neighbour's metrics.
  if (g.mymetrics) g.mymetrics->erase(g.mymetrics->begin() + index);
  ResizeFontArrays(g);
  GifSyncRows(data);
}

void GifCopyExtension(Data* data, int index, const GIFEXTENSION& gifextension) {
  if (index < 0) return;
  GIFData& g = Gif(data);
  auto copy = std::make_unique<GIFEXTENSION>(gifextension);  // before the slot's block goes
  // An index past the end grows the list: index 5 in a GIF of 3 blocks gives 6 rows, with slots 3
  // and 4 empty.
  if (static_cast<std::size_t>(index) >= g.extensions.size()) DataSetRowsAndColsGIF(data, 1, index + 1);
  g.extensions[index] = std::move(copy);
}

void GifInsExtensionNoCopy(Data* data, int index, GIFExtensionPtr gifextension) {
  GIFData& g = Gif(data);
  // Any index is accepted: a negative one inserts at the front, one past the end appends.
  index = std::clamp(index, 0, static_cast<int>(g.extensions.size()));
  g.extensions.insert(g.extensions.begin() + index, std::move(gifextension));
  if (g.mymetrics) g.mymetrics->insert(g.mymetrics->begin() + index, MyMetrics());
  ResizeFontArrays(g);
  GifSyncRows(data);
}

void GifInsExtension(Data* data, int index, const GIFEXTENSION& gifextension) {
  GifInsExtensionNoCopy(data, index, std::make_unique<GIFEXTENSION>(gifextension));
}

// The type is tested first because Gif casts without a check.
bool IsFont(const Data* data) { return data->type == DATA_GIF && Gif(data).mymetrics.has_value(); }

int FontResolutions(const Data* data) { return data->rows / 256; }

Data* GetCurrentGIF(Variables& vars, const ImageState& images) {
  if (images.currentgifname.empty()) return nullptr;
  Data* gif = GetDataGIF(vars, images.currentgifname);
  if (gif->type != DATA_GIF) {
    // The caller gets only null and could not release the value, so it is done here.
    DataFreeIfNecessary(gif);
    return nullptr;
  }
  return gif;
}

GIFIMDESC* GetCurrentGIFExtensionUncompressed(Data* gif) {
  GIFData& g = Gif(gif);
  // A new GIF has frame -1 and so no current image. The slot is tested too, since it may still be
  // empty.
  if (g.frame < 0 || g.frame >= gif->rows || !g.extensions[g.frame]) return nullptr;
  auto* image = std::get_if<GIFIMDESC>(g.extensions[g.frame].get());
  // GifRaster is asked for the raster here, so a block that is no image and an image that yields
  // no raster both end as null.
  return image && GifRaster(image) ? image : nullptr;
}
