// The pack file format: a marker, five header fields, then entries to the end of the file.
//
//   01 FF 01 FF
//   KARVISPACKFILE:1.4 03  DEFAULTDIRNAME:... 03  ICONFILE:... 03  ICONNAME:... 03  HREFNAME:... 03
//   name;DIR;0;
//   name;PRIVATE;size;<size bytes>      (or PUBLIC: the tree the file came from)
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct Errors;

constexpr std::string_view kPackMarker("\x01\xFF\x01\xFF", 4);
constexpr std::string_view kPackVersion = "1.4";
constexpr char kPackFieldEnd = '\x03';
// Longest header value and longest entry text field.
constexpr std::size_t kPackFieldMax = 255;

enum PackField { kPackVersionField, kPackDefaultDir, kPackIconFile, kPackIconName, kPackHrefName, kPackFields };
constexpr std::array<std::string_view, kPackFields> kPackKeys = {
    "KARVISPACKFILE:", "DEFAULTDIRNAME:", "ICONFILE:", "ICONNAME:", "HREFNAME:"};

using PackHeader = std::array<std::string, kPackFields>;

// The bytes of a header with these values (which the writer has checked).
std::string PackHeaderBytes(const PackHeader& header);
// The head of an entry: name, kind and size, each ended by ';'.
std::string PackEntryHead(std::string_view name, std::string_view kind, std::size_t size);

struct PackEntry {
  std::string name;
  std::string kind;  // "DIR", "PRIVATE" or "PUBLIC"
  std::string size;  // as written
  std::string_view bytes;
  bool is_dir() const { return kind == "DIR"; }
};

// The two families of readers word their complaints differently.
enum class PackMessages { kUnpack, kList };

// Reads a pack held in memory. Every size is checked against what is left, so an entry's bytes
// always lie inside the pack.
class PackReader {
 public:
  PackReader(std::string_view pack, PackMessages messages) : pack_(pack), messages_(messages) {}

  // The marker and the five fields; false with the message in errors.
  bool ReadHeader(PackHeader* header, Errors& errors);

  enum Step { kEntry, kEnd, kBad };
  // The next entry; kEnd when the pack ends where an entry would begin, kBad with the message in
  // errors.
  Step Next(PackEntry* entry, Errors& errors);

 private:
  bool ReadField(std::string* field, std::size_t number, Errors& errors);

  std::string_view pack_;
  std::size_t pos_ = 0;
  PackMessages messages_;
};
