/*
 * Builds the setup program's archive in memory and unpacks it again. AppendArchive puts the
 * archive's offset behind it; UnPackProgramArchive reads that offset back, while UnPackArchive
 * starts at 0, and both hand an open file and a byte range to ArchiveReader. The reader checks the
 * marker, then writes out each entry as it meets it, so the entries before a bad one are already
 * on disk when the step fails. Its pos_ must advance with every byte read, since all bounds checks
 * rest on it.
 */
#include "setup/archive.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "core/path_fold.h"
#include "setup/file_helpers.h"
#include "setup/setup_error.h"

namespace norvane {

namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kKindMax = 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Leaves the stream at its end, so a caller must seek before it reads; -1 means the size could not
// be found.
long FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  return std::ftell(f);
}

// Reads the entries between `begin` (the marker) and `end`.
class ArchiveReader {
 public:
  ArchiveReader(std::FILE* in, long begin, long end) : in_(in), pos_(begin), end_(end) {}

  void ExtractAll(const std::string& curdir) {
    std::string marker = ArchiveMarker();
    if (end_ - pos_ < static_cast<long>(marker.size()) || std::fseek(in_, pos_, SEEK_SET) != 0 ||
        ReadBytes(marker.size()) != marker)
      Fail(13, "The archive marker is missing");
    while (pos_ < end_) PullFromPackFile(curdir);
  }

 private:
  // The result is shorter than n at end of file or on a read error; callers find out by comparing
  // it with what they asked for.
  std::string ReadBytes(std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = std::fread(bytes.data(), 1, n, in_);
    bytes.resize(got);
    pos_ += static_cast<long>(got);
    return bytes;
  }

  // The text up to the next ';' (not kept), at most `max` characters.
  std::string Field(std::size_t max, const char* what) {
    std::string text;
    for (;;) {
      // The bound is tested before each read, so a field cannot run on into the four offset bytes
      // after an appended archive.
      if (pos_ >= end_) Fail(13, std::string("The archive ends inside an entry's ") + what);
      int c = std::fgetc(in_);
      if (c == EOF) Fail(11, "Cannot read the archive");
      ++pos_;
      if (c == ';') return text;
      if (text.size() == max) Fail(13, std::string("An archive entry's ") + what + " is too long");
      text += static_cast<char>(c);
    }
  }

  void PullFromPackFile(const std::string& curdir) {
    std::string name = Field(kArchiveNameMax, "name");
    std::string folded;
    if (!FoldedEntryName(name, &folded)) Fail(13, "An archive entry's name leaves its directory");
    std::string target = curdir + "/" + folded;
    std::string kind = Field(kKindMax, "size");
    if (kind == "D") {
      // The second look accepts a directory that appeared between the first look and mkdir.
      if (!DirectoryPresent(target) && mkdir(target.c_str(), 0755) != 0 && !DirectoryPresent(target))
        Fail(14, "Cannot make the directory " + target);
      return;
    }
    // Eighteen digits, at most 999999999999999999, fit a long long, so stoll cannot throw; a sign
    // or a blank is refused as well.
    if (kind.empty() || kind.size() > 18 || kind.find_first_not_of("0123456789") != std::string::npos)
      Fail(13, "An archive entry's size is no number");
    long long size = std::stoll(kind);
    // Tested before fopen, so an entry with too large a size neither creates nor truncates its
    // target.
    if (size > end_ - pos_) Fail(13, "An archive entry runs past the end of the archive");
    File out(std::fopen(target.c_str(), "wb"));
    if (!out) Fail(9, "Cannot create " + target);
    // A size of 10000 is copied as 4096, 4096 and 1808 bytes; a size of 0 leaves an empty file.
    for (long long left = size; left > 0;) {
      std::size_t n = left < static_cast<long long>(kBlock) ? static_cast<std::size_t>(left) : kBlock;
      std::string block = ReadBytes(n);
      if (block.size() != n) Fail(11, "Cannot read the archive");
      if (std::fwrite(block.data(), 1, n, out.get()) != n) Fail(10, "Cannot write " + target);
      left -= static_cast<long long>(n);
    }
    // Buffered bytes may reach the disk, and fail, only at fclose, so its result counts; release()
    // keeps the deleter from closing the file a second time.
    if (std::fclose(out.release()) != 0) Fail(10, "Cannot write " + target);
  }

  std::FILE* in_;
  long pos_;
  long end_;
};

}  // namespace

std::string ArchiveMarker() {
  // Spelt backwards, and read through volatile so that the compiler cannot fold it back.
  static volatile const char reversed[] = "EVIHCRAFOB";
  std::string marker;
  for (std::size_t i = sizeof reversed - 1; i > 0; --i) marker += reversed[i - 1];
  return marker;
}

void ArchiveWriter::AddDirectory(std::string_view name) {
  bytes_ += name;
  bytes_ += ";D;";
}

// The name goes in as given and must hold no ';', which would end the field early when read; the
// content may, as it is read by its size.
void ArchiveWriter::AddFile(std::string_view name, std::string_view content) {
  bytes_ += name;
  bytes_ += ';';
  bytes_ += std::to_string(content.size());
  bytes_ += ';';
  bytes_ += content;
}

std::string AppendArchive(std::string_view program, std::string_view archive) {
  std::string out(program);
  std::uint32_t offset = static_cast<std::uint32_t>(program.size());
  out += archive;
  // Lowest byte first: a program of 0x012345 bytes ends in 45 23 01 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((offset >> (8 * i)) & 0xff);
  return out;
}

void UnPackArchive(const std::string& archivename, const std::string& curdir) {
  File in(std::fopen(archivename.c_str(), "rb"));
  if (!in) Fail(8, "Cannot open the archive " + archivename);
  long size = FileSize(in.get());
  if (size < 0) Fail(11, "Cannot read the archive " + archivename);
  ArchiveReader(in.get(), 0, size).ExtractAll(curdir);
}

void UnPackProgramArchive(const std::string& program, const std::string& curdir) {
  File in(std::fopen(program.c_str(), "rb"));
  if (!in) Fail(8, "Cannot open the setup program's own file");
  long size = FileSize(in.get());
  unsigned char trailer[kArchiveTrailerSize];
  if (size < static_cast<long>(kArchiveTrailerSize) || std::fseek(in.get(), size - 4, SEEK_SET) != 0 ||
      std::fread(trailer, 1, 4, in.get()) != 4)
    Fail(13, "The archive marker is missing");
  long offset = static_cast<long>(trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) |
                                  (static_cast<std::uint32_t>(trailer[3]) << 24));
  long end = size - static_cast<long>(kArchiveTrailerSize);
  // An offset equal to end passes here, but leaves no room for the marker and fails in ExtractAll.
  if (offset > end) Fail(13, "The archive marker is missing");
  ArchiveReader(in.get(), offset, end).ExtractAll(curdir);
}

}  // namespace norvane
