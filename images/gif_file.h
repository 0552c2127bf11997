// GIF files: reading one into a GIF value, writing a value as one, and telling one apart.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/data.h"
#include "images/gifdata.h"
#include "images/le_fields.h"

struct Errors;
struct Settings;

// How reading a GIF file's bytes went: a file merely refused is answered FALSE, a broken one
// ends the run.
enum class GifRead {
  kRead,
  kRefused,  // its reason is worded into errors: a code size outside 2 to 11, an image too large to decode, images over
             // the GifPixelLimit of karvis.conf together, an image whose data ends before it is full, more blocks (of
             // any kind) than the file's size allows (GifBlocksFit)
  kBroken,   // a block of an unknown kind: its message is worded into errors
};
// A new GIF value in *gif from the bytes of a GIF file, blocks in file order (images and control
// blocks kept, other extensions dropped); a file that ends early is read as far as it goes.
// *end (when given) receives the position after the last byte read.
GifRead ReadGIFFromBuffer(const Settings& settings, Errors& errors, std::string_view bytes, Data** gif,
                          std::size_t* end = nullptr);
// Whether a GIF file of file_bytes bytes may hold the value's blocks: a block kept costs memory
// beside its bytes, so the reader keeps as many as the file's size pays for (8 bytes of memory a
// byte, and 24 MB), and the writer writes no more.
bool GifBlocksFit(const Data* gif, std::size_t file_bytes);
// Appends the value as a GIF file; changed rasters are encoded first.
void WriteGIFToBuffer(Data* data, std::string& out);
// 1 when the file opens and starts with a GIF87a or GIF89a header and a whole screen descriptor.
int gif_check(std::string_view filename);
// The length of the sub-blocks from pos on, terminator included, cut at the end of the bytes.
std::size_t num_blocks(std::string_view bytes, std::size_t pos);

// The fields that the file and the session record write alike.
// A local or global table as long as its flags announce, the missing bytes black.
std::string AnnouncedTable(const std::string& table, int ncolors);
// The header and the screen descriptor's fields, without the table.
void PutHeaderAndScreen(const GIFData& g, std::string& out);
// An image descriptor from its id through its flags.
void PutImageFields(const GIFIMDESC& image, std::string& out);
// A control block from its id through its transparent index.
void PutControlFields(const GIFCTLEXT& control, std::string& out);
// An image descriptor's fields after its id, through its flags.
void TakeImageFields(LeReader& in, GIFIMDESC* image);
