/*
 * Builds GIF files byte by byte and checks what the reader keeps, refuses or reports, what the
 * writer puts back, and how a value behaves when its blocks are saved, copied, inserted or
 * deleted. The helpers join header, colour table and blocks into a string that ReadGifBytes turns
 * into a value, whose slots or rewritten bytes are then compared. A refused file gives null with
 * an empty message, a broken one null with a message. The tests share CurrentRun(), so a setting
 * changed there has to be put back.
 */
#include "images/gif_file.h"

#include <gtest/gtest.h>

#include "core/variable_file.h"
#include "images/le_fields.h"
#include "language/run.h"
#include "settings/config.h"
#include "tests/images/gif_test_support.h"
#include "tests/support/child_run.h"

namespace {

// A small GIF file put together byte by byte: 2 x 2, a 2-entry global table, blocks between.
std::string File(const std::string& version, const std::string& blocks) {
  // Flags 0x80 announce a global table and its size bits are 0, so it has 2 entries, the 6 bytes
  // that follow. Their length is spelled out because the first one is a NUL.
  std::string f = version;
  PutU16(f, 2), PutU16(f, 2), PutU8(f, 0x80), PutU8(f, 1), PutU8(f, 0);
  f += std::string("\x00\x00\x00\xff\xff\xff", 6);
  return f + blocks;
}

// An image block of the four pixels 0 1 1 0 at code size 2.
std::string Image() {
  // Width sits at bytes 5 and 6, height at 7 and 8, and the code size at byte 10. Other tests
  // patch or cut the block at such offsets, so they depend on this layout. GifEncodePixels closes
  // the data itself.
  std::string b;
  PutU8(b, 0x2C), PutU16(b, 0), PutU16(b, 0), PutU16(b, 2), PutU16(b, 2), PutU8(b, 0), PutU8(b, 2);
  const unsigned char pixels[] = {0, 1, 1, 0};
  return b + GifEncodePixels(pixels, 4, 2);
}

std::string Control(int flags, int trclr) {
  std::string b = "\x21\xf9\x04";
  PutU8(b, flags), PutU16(b, 10), PutU8(b, trclr), PutU8(b, 0);
  return b;
}

// The explicit lengths keep the NULs that a plain C string would lose, here 3 + 5 + 1 = 9 bytes,
// and have to change with the text.
const std::string kComment = std::string("\x21\xfe\x05hello\x00", 9);
const std::string kApplication = std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
const std::string kPlainText = std::string("\x21\x01\x0c", 3) + std::string(12, '\0') + std::string("\x02hi\x00", 4);

struct Kinds {
  int images = 0, controls = 0, empty = 0;
};

// A block of some other kind is counted nowhere, so comparing rows with images plus controls
// exposes one.
Kinds KindsOf(Data* gif) {
  Kinds k;
  for (GIFExtensionPtr& slot : Gif(gif).extensions) {
    if (!slot) ++k.empty;
    else if (std::holds_alternative<GIFIMDESC>(*slot)) ++k.images;
    else if (std::holds_alternative<GIFCTLEXT>(*slot)) ++k.controls;
  }
  return k;
}

// Only a broken file fails the check in here; a refused one still comes back as null. The caller
// frees the value.
Data* Read(const std::string& bytes) {
  std::string fatal;
  Data* gif = ReadGifBytes(bytes, &fatal);
  EXPECT_EQ(fatal, "");
  return gif;
}

}  // namespace

// Dropped blocks leave no slot behind: the animation has six blocks before its trailer and keeps
// four. A file that stops early still gives the blocks completed so far. In the last case a count
// of 127 has only 3 bytes after it; that literal is split because a, b and c would otherwise be
// read as hex digits of the escape.
TEST(GifFile, KeepsImagesAndControlBlocksOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    int images, controls;
  } cases[] = {
      {"comment before the trailer", File("GIF89a", Control(1, 0) + Image() + kComment + ";"), 1, 1},
      {"animation", File("GIF89a", kApplication + Control(0, 0) + Image() + kComment + Control(0, 0) + Image() + ";"),
       2, 2},
      {"plain text", File("GIF89a", kPlainText + Image() + ";"), 1, 0},
      {"no trailer", File("GIF89a", Image()), 1, 0},
      {"a zero byte ends it", File("GIF89a", Image() + std::string(1, '\0') + Image()), 1, 0},
      {"cut inside a descriptor", File("GIF89a", Image() + Image().substr(0, 6)), 1, 0},
      {"sub-block count past the end",
       File("GIF89a", Control(0, 0).substr(0, 7) + "\x7f"
                                                   "abc"),
       0, 1},
  };
  for (const Case& c : cases) {
    Data* gif = Read(c.bytes);
    ASSERT_NE(gif, nullptr) << c.name;
    Kinds k = KindsOf(gif);
    EXPECT_EQ(k.images, c.images) << c.name;
    EXPECT_EQ(k.controls, c.controls) << c.name;
    EXPECT_EQ(k.empty, 0) << c.name;
    EXPECT_EQ(gif->rows, c.images + c.controls) << c.name;
    EXPECT_EQ(Gif(gif).frame, -1);
    EXPECT_EQ(Gif(gif).color, -1);
    DataFree(gif);
  }
}

TEST(GifFile, KeepsItsVersionAndWritesItBack) {
  for (const char* version : {"GIF87a", "GIF89a"}) {
    std::string bytes = File(version, Image() + ";");
    Data* gif = Read(bytes);
    std::string out;
    WriteGIFToBuffer(gif, out);
    EXPECT_EQ(out, bytes) << version;  // unchanged images are written as they were read
    DataFree(gif);
  }
}

TEST(GifFile, ImageWithoutDataIsWrittenWithOneZeroByte) {
  Data* gif = Read(File("GIF89a", ";"));
  GifInsExtension(gif, 0, GIFIMDESC());
  std::string out;
  WriteGIFToBuffer(gif, out);
  std::string image;
  // A default image has zero position, size and flags and code size 8. Its empty data is a lone
  // zero count, so a reader still finds where the data ends.
  PutU8(image, 0x2C), PutU16(image, 0), PutU16(image, 0), PutU16(image, 0), PutU16(image, 0), PutU8(image, 0),
      PutU8(image, 8);
  EXPECT_EQ(out, File("GIF89a", image + std::string(1, '\0') + ";"));
  DataFree(gif);
}

TEST(GifFile, BadFilesAreRefusedOrEndTheRun) {
  std::string fatal;
  std::string image = Image();
  // Byte 10 is the code size. These values make the reader refuse the file, which leaves the
  // message empty.
  for (int size : {0, 1, 12, 200}) {
    image[10] = static_cast<char>(size);
    EXPECT_EQ(ReadGifBytes(File("GIF89a", image + ";"), &fatal), nullptr) << size;
    EXPECT_EQ(fatal, "") << size;
  }
  std::string huge = Image();
  huge[5] = huge[6] = huge[7] = huge[8] = '\xff';  // 65535 x 65535 from a few bytes
  EXPECT_EQ(ReadGifBytes(File("GIF89a", huge + ";"), &fatal), nullptr);
  EXPECT_EQ(fatal, "");
  // An unknown block type or extension label does give a message, with the code in hex. The second
  // literal stops at its NUL when it becomes a std::string, so that file ends right after the
  // label.
  EXPECT_EQ(ReadGifBytes(File("GIF89a", "\x07"), &fatal), nullptr);
  EXPECT_EQ(fatal, "Read GIF From File - Unknown Type 07h");
  EXPECT_EQ(ReadGifBytes(File("GIF89a", "\x21\x42\x00"), &fatal), nullptr);
  EXPECT_EQ(fatal, "Unknown Extension in ReadGIFFromFile 42h");
}

TEST(GifFile, ImagesClaimingMorePixelsThanTheirDataOrTheBoundAreRefused) {
  // An image block of w x h at code size 2 whose data holds the given pixels.
  auto block = [](int w, int h, const std::string& pixels) {
    std::string b;
    PutU8(b, 0x2C), PutU16(b, 0), PutU16(b, 0), PutU16(b, w), PutU16(b, h), PutU8(b, 0), PutU8(b, 2);
    return b + GifEncodePixels(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size(), 2);
  };
  const std::string four("\0\1\1\0", 4);
  auto frames = [&](int count, int w, int h, const std::string& pixels) {
    std::string all;
    for (int i = 0; i < count; ++i) all += block(w, h, pixels);
    return File("GIF89a", all + ";");
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool kept;
  } cases[] = {
      {"data cut inside", File("GIF89a", Image().substr(0, 14)), false},
      {"an end code one pixel early", File("GIF89a", block(2, 2, four.substr(0, 3)) + ";"), false},
      {"ten frames of 8192 x 8192 from a few bytes each", frames(10, 8192, 8192, four), false},
      {"1023 x 65535 from a few bytes", frames(1, 1023, 65535, four), false},
      {"three whole frames, twelve pixels in all", frames(3, 2, 2, four), true},
      {"four whole frames, past the bound of twelve", frames(4, 2, 2, four), false},
      {"an image without pixels needs no data", File("GIF89a", block(0, 5, "") + ";"), true},
  };
  const int saved = CurrentRun().settings.config.gifpixellimit;
  // With the bound at 12, the two short-data cases claim only 2 x 2 = 4 pixels and so can fail
  // only for their data. The pixels of all images add up: three frames make exactly 12 and pass,
  // four make 16 and do not.
  CurrentRun().settings.config.gifpixellimit = 12;
  for (const Case& c : cases) {
    std::string fatal = "unset";
    Data* gif = ReadGifBytes(c.bytes, &fatal);
    EXPECT_EQ(gif != nullptr, c.kept) << c.name;
    EXPECT_EQ(fatal, "") << c.name;
    if (gif) DataFree(gif);
  }
  // Put back for later tests in the same process. The loop uses only EXPECT checks, which do not
  // return early and skip this.
  CurrentRun().settings.config.gifpixellimit = saved;
}

TEST(GifFile, TheFramesAWriterSavesAreReadBackAsFarAsTheFileSizePaysForThem) {
  // Each block kept costs memory beside its bytes: GIFSAVE writes no more frames than GIFLOAD
  // then keeps from a file of that size, and 100,003 empty frames of either kind are both.
  struct Case {
    const char* name;
    int count;
    bool image;
    bool kept;
  } cases[] = {{"100,003 images", 100003, true, true},
               {"100,003 controls", 100003, false, true},
               {"200,000 images", 200000, true, false},
               {"200,000 controls", 200000, false, false}};
  // An empty image is written as 12 bytes and a control as 8, so 100,003 controls make about 0.8
  // MB. With 200,000 the bytes for each block stay the same, yet the file is refused: the
  // allowance cannot be a plain ratio of bytes to blocks.
  for (const Case& c : cases) {
    Data* gif = Read(File("GIF89a", ";"));
    for (int i = 0; i < c.count; ++i) {
      if (c.image) GifInsExtension(gif, gif->rows, GIFIMDESC());
      else GifInsExtension(gif, gif->rows, GIFCTLEXT());
    }
    std::string bytes;
    WriteGIFToBuffer(gif, bytes);
    // The writer's check and the reader have to agree, or a file could be saved that will not load
    // again.
    EXPECT_EQ(GifBlocksFit(gif, bytes.size()), c.kept) << c.name;
    DataFree(gif);
    std::string fatal;
    Data* back = ReadGifBytes(bytes, &fatal);
    EXPECT_EQ(back != nullptr, c.kept) << c.name;
    EXPECT_EQ(fatal, "") << c.name;
    if (back) {
      EXPECT_EQ(back->rows, c.count) << c.name;
      DataFree(back);
    }
  }
  // Blocks the reader drops cost only their bytes.
  std::string comments;
  for (int i = 0; i < 200000; ++i) comments += kComment;
  std::string fatal;
  Data* gif = ReadGifBytes(File("GIF89a", comments + ";"), &fatal);
  EXPECT_NE(gif, nullptr);
  if (gif) DataFree(gif);
}

// The shortest accepted file is 6 + 7 = 13 bytes, so 12 fail. A file that is missing gives 0, just
// like a bad one.
TEST(GifFile, CheckWantsAHeaderAndAWholeScreenDescriptor) {
  TempDir dir;
  struct Case {
    std::string bytes;
    int want;
  } cases[] = {
      {"", 0},
      {"GIF89a" + std::string(6, '\0'), 0},
      {"GIF89a" + std::string(7, '\0'), 1},
      {"GIF87a" + std::string(7, '\0'), 1},
      {"GIF88a" + std::string(7, '\0'), 0},
      {"JFIF89a" + std::string(7, '\0'), 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = dir / ("f" + std::to_string(i++) + ".gif");
    WriteBytes(path, c.bytes);
    EXPECT_EQ(gif_check(path), c.want) << c.bytes.size();
  }
  EXPECT_EQ(gif_check(dir / "missing.gif"), 0);
}

// The session record: a value written and read back writes the same bytes again.
TEST(GifSessionRecord, SurvivesSaveAndResume) {
  Data* gif = Read(File("GIF87a", Control(1, 1) + Image() + ";"));
  GIFData& g = Gif(gif);
  g.frame = 1, g.color = 185, g.fontresolution = 2, g.fontalignresolution = 1;
  g.font = "MYFONT";
  g.mymetrics.emplace(gif->rows, MyMetrics{1.5, -2.25, 7, 8});
  // The other kinds exist only in session records; they are carried as they are.
  GifInsExtension(gif, gif->rows, GIFCOMEXT{"a comment"});
  GifInsExtension(gif, gif->rows, GIFAPPEXT{11, "NETSCAPE", "2.0", "\x03\x01\x00\x00\x00"});
  GifInsExtension(gif, gif->rows, GIFTXTEXT{12, 1, 2, 3, 4, 5, 6, 7, 8, "\x02hi\x00"});
  while (gif->rows < 256) GifInsExtension(gif, gif->rows, GIFCTLEXT());
  // The metrics were made for two blocks and grow with each insertion, which is what makes index
  // 255 valid in the next statement.
  g.logicalspecs[0] = {96, 72};
  (*g.mymetrics)[255] = {9, 9, 9, 9};
  // A drawn raster comes back as its encoded image.
  auto& image = std::get<GIFIMDESC>(*g.extensions[1]);
  // The pixels start as 0 1 1 0; setting these two corners makes them 1 1 1 1, which is what the
  // restored image has to decode to.
  ImgStore* raster = GifRaster(&image);
  raster->at(0, 0) = 1, raster->at(1, 1) = 1;
  image.changedflag = 1;
  std::string saved;
  DataWriteToFile(gif, saved);
  ByteReader in{saved};
  Data* back = DataReadFromFile(in, CurrentRun().vars.image_records);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(in.pos, saved.size());
  std::string again;
  DataWriteToFile(back, again);
  EXPECT_EQ(again, saved);
  const GIFData& b = Gif(back);
  EXPECT_EQ(b.header->sigver, "GIF87a");
  EXPECT_EQ(back->rows, 256);
  EXPECT_EQ(b.frame, 1);
  EXPECT_EQ(b.color, 185);
  EXPECT_EQ(b.fontresolution, 2);
  EXPECT_EQ(b.fontalignresolution, 1);
  EXPECT_EQ(b.font, std::optional<std::string>("MYFONT"));
  ASSERT_TRUE(b.mymetrics);
  EXPECT_EQ((*b.mymetrics)[0].offsety, -2.25);
  EXPECT_EQ((*b.mymetrics)[255].cellincy, 9);
  EXPECT_EQ(b.logicalspecs[0].logy, 72);
  auto& restored = std::get<GIFIMDESC>(*b.extensions[1]);
  // Only the encoded bytes come back; the raster is absent until GifRaster decodes it below.
  EXPECT_EQ(restored.imgstore, nullptr);
  EXPECT_EQ(restored.changedflag, 0);
  EXPECT_EQ(GifRaster(&restored)->pixels, (std::vector<unsigned char>{1, 1, 1, 1}));
  EXPECT_EQ(std::get<GIFTXTEXT>(*b.extensions[4]).bgclr, 8);
  // Damage anywhere gives no value, never a read past the bytes.
  for (std::size_t cut = 0; cut < saved.size(); cut += 97) {
    ByteReader part{std::string_view(saved).substr(0, cut)};
    EXPECT_EQ(DataReadFromFile(part, CurrentRun().vars.image_records), nullptr) << cut;
  }
  DataFree(back);
  DataFree(gif);
}

TEST(GifSessionRecord, FontNameFieldIsTerminated) {
  Data* gif = Read(File("GIF89a", ";"));
  // Of 150 characters 99 come back: a longer name is cut without an error.
  Gif(gif).font = std::string(150, 'F');
  std::string saved;
  DataWriteToFile(gif, saved);
  ByteReader in{saved};
  Data* back = DataReadFromFile(in, CurrentRun().vars.image_records);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Gif(back).font, std::optional<std::string>(std::string(99, 'F')));
  // A damaged field without its NUL still ends at 99 characters.
  std::size_t field = saved.find(std::string(99, 'F'));
  // The letters fill field to field + 98, so this overwrites the terminator right after them.
  saved[field + 99] = 'G';
  ByteReader damaged{saved};
  Data* other = DataReadFromFile(damaged, CurrentRun().vars.image_records);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Gif(other).font->size(), 99u);
  DataFree(other);
  DataFree(back);
  DataFree(gif);
}

// The copy keeps the blocks and their pixels, but its frame and color go back to -1 and it no
// longer counts as a font.
TEST(GifValue, CopiesAreDeepAndNoFont) {
  Data* gif = Read(File("GIF89a", Control(1, 1) + Image() + ";"));
  Gif(gif).mymetrics.emplace(gif->rows);
  Gif(gif).frame = 1, Gif(gif).color = 3, Gif(gif).font = "F";
  GifRaster(&std::get<GIFIMDESC>(*Gif(gif).extensions[1]))->at(0, 0) = 5;
  Data* copy = DataCopy(gif);
  EXPECT_EQ(copy->rows, 2);
  EXPECT_FALSE(IsFont(copy));
  EXPECT_EQ(Gif(copy).frame, -1);
  EXPECT_EQ(Gif(copy).color, -1);
  EXPECT_FALSE(Gif(copy).font);
  // Read directly, because GifRaster could decode a missing raster and hide that it was not
  // copied. Writing 7 here and still finding 5 in the source shows that the two share no pixels.
  ImgStore* copied = std::get<GIFIMDESC>(*Gif(copy).extensions[1]).imgstore.get();
  ASSERT_NE(copied, nullptr);
  copied->at(0, 0) = 7;
  EXPECT_EQ(std::get<GIFIMDESC>(*Gif(gif).extensions[1]).imgstore->at(0, 0), 5);
  DataFree(copy);
  DataFree(gif);
}

TEST(GifValue, FontMetricsFollowTheirBlocks) {
  Data* gif = Read(File("GIF89a", Control(1, 1) + Control(1, 2) + Control(1, 3) + ";"));
  // offsetx labels each entry: 1, 2, 3 becomes 2, 3 once the first block goes, then 2, 0, 3 when a
  // block is inserted at 1 with zeroed metrics.
  Gif(gif).mymetrics = std::vector<MyMetrics>{{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  auto offsets = [&] {
    std::vector<double> out;
    for (const MyMetrics& m : *Gif(gif).mymetrics) out.push_back(m.offsetx);
    return out;
  };
  GifDeleteExtension(gif, 0);
  EXPECT_EQ(offsets(), (std::vector<double>{2, 3}));
  GifInsExtension(gif, 1, GIFCTLEXT());
  EXPECT_EQ(offsets(), (std::vector<double>{2, 0, 3}));
  GifCopyExtension(gif, 5, *Gif(gif).extensions[2]);  // past the end: the list grows
  EXPECT_EQ(gif->rows, 6);
  EXPECT_EQ(offsets().size(), 6u);
  // The source is a reference into the slot being replaced, so its content has to outlive the old
  // block; trclr 3 comes from the file's third control.
  GifCopyExtension(gif, 2, *Gif(gif).extensions[2]);  // onto its own slot
  EXPECT_EQ(std::get<GIFCTLEXT>(*Gif(gif).extensions[2]).trclr, 3);
  GifDeleteExtension(gif, 6);  // not there: nothing happens
  EXPECT_EQ(gif->rows, 6);
  DataFree(gif);
}
