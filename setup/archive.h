// The installer archive: the marker "BOFARCHIVE", then entries to the end of the archive:
//   name;size;<size bytes>      a file
//   name;D;                     a directory (before the files inside it)
// Names are relative paths with '/' separators, at most 255 characters. The outer archive is
// appended to the setup program's own file and followed by its offset in the file, as a
// little-endian 32-bit field, in the file's last four bytes; a nested archive is a file of its
// own that begins with the marker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

constexpr std::size_t kArchiveNameMax = 255;
constexpr std::size_t kArchiveTrailerSize = 4;

// The marker, put together at run time so that the program's own code never holds it: the
// reader of the program file must meet it only where the archive begins.
std::string ArchiveMarker();

// Writing an archive (the build, and tests).
class ArchiveWriter {
 public:
  ArchiveWriter() : bytes_(ArchiveMarker()) {}
  void AddDirectory(std::string_view name);
  void AddFile(std::string_view name, std::string_view content);
  // Any entry text (hostile archives in tests).
  void AddRaw(std::string_view text) { bytes_ += text; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// `program` followed by the archive and its offset: the setup program's file.
std::string AppendArchive(std::string_view program, std::string_view archive);

// Extracts every entry of the nested archive file `archivename` below `curdir`. Failures end
// the step: 8 the archive does not open, 13 no marker or a bad entry (a name that is too long,
// absolute or climbs out, a size that is no number or runs past the end, an entry cut off),
// 14 a directory that cannot be made, 9/10/11 a file that cannot be written or read.
void UnPackArchive(const std::string& archivename, const std::string& curdir);

// Extracts the archive appended to the program file `program` below `curdir`.
void UnPackProgramArchive(const std::string& program, const std::string& curdir);

}  // namespace norvane
