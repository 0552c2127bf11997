// GIFData: a GIF image held in a Data value of type 1, with its blocks in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/data.h"
#include "images/gif_value.h"
#include "images/image_state.h"
#include "images/imgstore.h"

struct Variables;

struct GIFHEADER {
  std::string sigver = "GIF89a";  // "GIF" and "87a" or "89a"
};

struct GIFSCDESC {
  std::uint16_t scwidth = 0, scheight = 0;
  std::uint8_t flags = 0;  // 0x80 global table; bits 0-2: 2^(n+1) entries
  std::uint8_t bgclr = kWhiteIndex;
  std::uint8_t pixasp = 0;
  std::string colortable;  // bytelength is its size
};

struct GIFIMDESC {
  std::uint16_t xleft = 0, ytop = 0, imwidth = 0, imheight = 0;
  std::uint8_t flags = 0;  // 0x80 local table, 0x40 interlaced; bits 0-2 table size
  std::uint8_t size = 8;   // LZW minimum code size
  std::string colortable;  // the local table, empty when none
  std::string bytes;       // the compressed data as in a file: sub-blocks and terminator
  int changedflag = 0;     // 1 when the raster is newer than the bytes
  ImgStorePtr imgstore;    // the decoded raster, null until needed

  GIFIMDESC() = default;
  GIFIMDESC(GIFIMDESC&&) = default;
  GIFIMDESC& operator=(GIFIMDESC&&) = default;
  GIFIMDESC(const GIFIMDESC& other);  // deep, raster included
  GIFIMDESC& operator=(const GIFIMDESC&) = delete;
};

struct GIFCTLEXT {
  std::uint8_t size = 4;
  std::uint8_t flags = 0x01;  // bit 0: transparent colour given
  std::uint16_t delay = 0;    // hundredths of a second
  std::uint8_t trclr = kTransparentIndex;
  std::string bytes;  // what follows the fixed fields, terminator included
};

struct GIFTXTEXT {
  std::uint8_t size = 12;
  std::uint16_t xleft = 0, ytop = 0, txwidth = 0, txheight = 0;
  std::uint8_t cewidth = 0, ceheight = 0, fgclr = 0, bgclr = kWhiteIndex;
  std::string bytes;
};

struct GIFAPPEXT {
  std::uint8_t size = 11;
  std::string apname = std::string(8, '\0');
  std::string apcode = std::string(3, '\0');
  std::string bytes;
};

struct GIFCOMEXT {
  std::string bytes;
};

// One block; the kind stands for the id and label bytes of the file.
using GIFEXTENSION = std::variant<GIFIMDESC, GIFCTLEXT, GIFTXTEXT, GIFCOMEXT, GIFAPPEXT>;
using GIFExtensionPtr = std::unique_ptr<GIFEXTENSION>;

constexpr std::uint8_t kImageId = 0x2C;
constexpr std::uint8_t kExtensionId = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kControlLabel = 0xF9;
constexpr std::uint8_t kTextLabel = 0x01;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kApplicationLabel = 0xFF;

struct LogicalSpecs {
  std::int32_t logx = 0, logy = 0;
};

struct MyMetrics {
  double offsetx = 0, offsety = 0, cellincx = 0, cellincy = 0;
};

// The font name field of the session record.
constexpr std::size_t kFontNameSize = 100;

// The picture of an image value, with the value operations core reaches through it
// (images/gif_value.h).
struct GIFData final : ImagePicture {
  Data* CopyValue(const Data* data) const override;
  Data* SetRowsAndCols(Data* data, int cols, int rows) override;
  void WriteValue(const Data* data, std::string& out) const override;
  Data* FlushValue(Data* data) override;

  std::unique_ptr<GIFHEADER> header;
  std::unique_ptr<GIFSCDESC> scdesc;
  std::vector<GIFExtensionPtr> extensions;  // one slot a block; a slot may be empty while growing
  int frame = -1;                           // current block, 0-based
  int color = -1;                           // drawing colour, a palette index
  int penx = 0, peny = 0;
  int fontresolution = 0, fontalignresolution = 0;
  std::optional<std::string> font;                  // the variable that holds the font
  std::vector<LogicalSpecs> logicalspecs;           // one a resolution
  std::optional<std::vector<MyMetrics>> mymetrics;  // one a block; set exactly when a font
};

// Block records.
GIFIMDESC GIFIMDESCCreate4(int w, int h, ImgStorePtr imgstore);
bool GIFSCDESC_isgct(const GIFSCDESC& s);
int GIFSCDESC_ncolors(const GIFSCDESC& s);
bool GIFIMDESC_islct(const GIFIMDESC& i);
bool GIFIMDESC_isinterlaced(const GIFIMDESC& i);
int GIFIMDESC_ncolors(const GIFIMDESC& i);
// The block's kind byte as messages print it: the label of an extension, 0x2C for an image.
std::uint8_t ExtensionLabel(const GIFEXTENSION& extension);

// A new GIF value: no header, screen or blocks, no current frame or colour.
Data* DataCreateGIF();
// A value's record; the value must be a GIF.
GIFData& Gif(Data* data);
const GIFData& Gif(const Data* data);
// Brings the value's row count in step with its block array.
void GifSyncRows(Data* data);

// Block list operations; a font's per-block metrics move with its blocks.
void GifDeleteExtension(Data* data, int index);
void GifCopyExtension(Data* data, int index, const GIFEXTENSION& gifextension);
void GifInsExtension(Data* data, int index, const GIFEXTENSION& gifextension);
void GifInsExtensionNoCopy(Data* data, int index, GIFExtensionPtr gifextension);

// Fonts: a GIF value with per-block metrics; each resolution is 256 blocks.
bool IsFont(const Data* data);
int FontResolutions(const Data* data);

// The current GIF of this request: the variable named by GIFSETCURRENT.
Data* GetCurrentGIF(Variables& vars, const ImageState& images);
// The current frame's image, decoded; null without one.
GIFIMDESC* GetCurrentGIFExtensionUncompressed(Data* gif);
