// The installer archive: what the build writes, the setup program reads back; hostile entries
// end the step with the failure page's number and write nothing outside the target.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/archive.h"
#include "setup/setup_error.h"
#include "tests/support/child_run.h"

using namespace norvane;

namespace {

// Turns the outcome into a number the tests can compare: -1 when unpacking ends without a
// SetupError, otherwise the number it carries. An exception of another type is not caught here and
// fails the test.
int UnpackError(const std::string& program, const std::string& dir) {
  try {
    UnPackProgramArchive(program, dir);
  } catch (const SetupError& e) { return e.number; }
  return -1;
}

TEST(SetupArchive, RoundTripFromTheAppendOffset) {
  TempDir tmp;
  ArchiveWriter nested;
  nested.AddDirectory("system");
  nested.AddDirectory("system/conf");
  nested.AddFile("system/conf/access.conf", "first.html\n");
  // The length of 6 is given because the text starts with a zero byte, which would otherwise end
  // it at once. The two semicolons are also the separator of entry fields, so the content survives
  // only if it is taken by its size.
  std::string binary("\0\x01\xff;x;", 6);
  nested.AddFile("bytes.bin", binary);
  ArchiveWriter outer;
  outer.AddFile("PRIVATE.AR", nested.bytes());
  outer.AddFile("empty", "");
  outer.AddDirectory("sub");
  outer.AddDirectory("sub");  // a directory that exists already is accepted
  outer.AddFile("sub/karvis", "engine");
  // The program image before the archive holds the marker and entry-like text of its own.
  std::string image =
      "\x7f"
      "ELF...BOFARCHIVE../../evil;3;abc...";
  // The archive has to be found through the appended offset: a search for the marker from the
  // start of the file would stop at the BOFARCHIVE inside the image.
  WriteBytes(tmp / "norvane", AppendArchive(image, outer.bytes()));
  std::filesystem::create_directory(tmp / "out");
  UnPackProgramArchive(tmp / "norvane", tmp / "out");
  EXPECT_EQ(ReadBytes(tmp / "out/empty"), "");
  // ReadBytes gives "" for a missing file too, so only this check shows that the entry of size 0
  // was created.
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "out/empty"));
  EXPECT_EQ(ReadBytes(tmp / "out/sub/karvis"), "engine");
  EXPECT_FALSE(std::filesystem::exists(tmp / "evil"));
  std::filesystem::create_directory(tmp / "private");
  // The nested archive was stored as bare bytes, with no program image before it, hence the other
  // reader.
  UnPackArchive(tmp / "out/PRIVATE.AR", tmp / "private");
  EXPECT_EQ(ReadBytes(tmp / "private/system/conf/access.conf"), "first.html\n");
  EXPECT_EQ(ReadBytes(tmp / "private/bytes.bin"), binary);
}

TEST(SetupArchive, HostileEntriesAreRefused) {
  struct Case {
    const char* what;
    // Raw text in the form name;size;content.
    std::string entries;
    int error;
  } cases[] = {
      {"a parent step that climbs out", "../escape;3;abc", 13},
      {"steps that climb out below a directory", "a/../../escape;3;abc", 13},
      {"an absolute name", "/tmp/escape;3;abc", 13},
      {"a backslash name", "\\escape;3;abc", 13},
      {"a name of 256 characters", std::string(256, 'n') + ";1;a", 13},
      {"a size that is no number", "f;12x;abc", 13},
      {"a negative size", "f;-1;a", 13},
      {"a size past the end", "f;100;abc", 13},
      {"an entry cut off before its size ends", "f;12", 13},
      {"an entry cut off in its name", "dangling", 13},
      {"an archive switch", "other.ar;A;", 13},
      {"a file in a directory that is missing", "nodir/f;1;a", 9},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    std::filesystem::create_directory(tmp / "out");
    ArchiveWriter w;
    w.AddFile("ok", "fine");
    // The valid entry before it takes the reader past the marker, so the error belongs to this
    // entry.
    w.AddRaw(c.entries);
    WriteBytes(tmp / "norvane", AppendArchive("image", w.bytes()));
    EXPECT_EQ(UnpackError(tmp / "norvane", tmp / "out"), c.error) << c.what;
    EXPECT_FALSE(std::filesystem::exists(tmp / "escape")) << c.what;
    // The absolute name points outside the TempDir and needs a check of its own.
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape")) << c.what;
  }
  // A name of 255 characters is still a name.
  TempDir tmp;
  std::filesystem::create_directory(tmp / "out");
  ArchiveWriter w;
  // One character less than the refused name of 256, so the two cases fix the limit from both
  // sides.
  w.AddFile(std::string(255, 'n'), "x");
  WriteBytes(tmp / "norvane", AppendArchive("image", w.bytes()));
  EXPECT_EQ(UnpackError(tmp / "norvane", tmp / "out"), -1);
}

TEST(SetupArchive, MissingMarkerOrOffset) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "out");
  struct Case {
    const char* what;
    // The whole program file. In the second case the last four bytes, read low byte first, give
    // the offset 65535 in a file of 9 bytes; their length is given to keep the zeros.
    std::string file;
  } cases[] = {
      {"no trailer", "ab"},
      {"an offset past the end", std::string("image") + std::string("\xff\xff\x00\x00", 4)},
      {"no marker at the offset", AppendArchive("image", "NOTMARKER!f;1;a")},
  };
  for (const Case& c : cases) {
    WriteBytes(tmp / "norvane", c.file);
    EXPECT_EQ(UnpackError(tmp / "norvane", tmp / "out"), 13) << c.what;
  }
  // A file that is not there has its own number, 8, apart from the 13 of a damaged archive.
  EXPECT_EQ(UnpackError(tmp / "missing", tmp / "out"), 8);
  WriteBytes(tmp / "nested.ar", "f;1;a");
  try {
    UnPackArchive(tmp / "nested.ar", tmp / "out");
    // Without this line a call that returns normally would skip the catch and the test would pass.
    ADD_FAILURE() << "a nested archive without its marker was read";
  } catch (const SetupError& e) { EXPECT_EQ(e.number, 13); }
}

}  // namespace
