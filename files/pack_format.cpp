/*
 * Writes and reads the parts of a pack file. Writing only joins strings, while PackReader walks a
 * pack in memory with one position that moves on as parts are accepted. ReadHeader must succeed
 * before the first call of Next, since it leaves the position where the entries begin.
 */
#include "files/pack_format.h"

#include "core/errors.h"

std::string PackHeaderBytes(const PackHeader& header) {
  std::string out(kPackMarker);
  for (std::size_t i = 0; i < kPackFields; ++i) {
    out += kPackKeys[i];
    out += header[i];
    out += kPackFieldEnd;
  }
  return out;
}

std::string PackEntryHead(std::string_view name, std::string_view kind, std::size_t size) {
  // The name is written as it stands, so it must hold no ';', which would end the field early on
  // reading.
  std::string head(name);
  head += ';';
  head += kind;
  head += ';';
  head += std::to_string(size);
  head += ';';
  return head;
}

bool PackReader::ReadHeader(PackHeader* header, Errors& errors) {
  // substr stops at the end of the pack, so one shorter than the marker simply compares unequal.
  if (pack_.substr(0, kPackMarker.size()) != kPackMarker) {
    SetErrmsg(errors, "Bad Pack File Header");
    return false;
  }
  pos_ = kPackMarker.size();
  for (std::size_t i = 0; i < kPackFields; ++i) {
    std::string_view key = kPackKeys[i];
    if (pack_.substr(pos_, key.size()) != key) {
      ErrmsgPrintf(errors, "Error Bad pack file header(%s)", std::string(key).c_str());
      return false;
    }
    pos_ += key.size();
    // The window is one byte longer than the longest value to leave room for the end mark: 255
    // bytes and the mark pass, 256 bytes do not.
    std::size_t end = pack_.substr(pos_, kPackFieldMax + 1).find(kPackFieldEnd);
    if (end == std::string_view::npos) {
      ErrmsgPrintf(errors, "Error reading pack file header(%s)", std::string(key).c_str());
      return false;
    }
    (*header)[i] = pack_.substr(pos_, end);
    pos_ += end + 1;
  }
  return true;
}

// One text field of an entry head, up to its ';'. `number` is the field's place in the
// complaints of this reader.
bool PackReader::ReadField(std::string* field, std::size_t number, Errors& errors) {
  std::size_t end = pack_.substr(pos_, kPackFieldMax + 1).find(';');
  if (end == std::string_view::npos) {
    // No ';' was found either because the pack ran out or because the field is too long; 255 bytes
    // or fewer left means it ran out.
    bool ended = pack_.size() - pos_ <= kPackFieldMax;
    if (messages_ == PackMessages::kList && number == 1 && ended) {
      SetErrmsg(errors, "Pack file ended in header(1)");
    } else {
      ErrmsgPrintf(errors, "Bad pack file(%zu)", number);
    }
    return false;
  }
  *field = pack_.substr(pos_, end);
  pos_ += end + 1;
  return true;
}

PackReader::Step PackReader::Next(PackEntry* entry, Errors& errors) {
  if (pos_ >= pack_.size()) return kEnd;
  bool list = messages_ == PackMessages::kList;
  if (!ReadField(&entry->name, 1, errors) || !ReadField(&entry->kind, 2, errors)) return kBad;
  if (entry->kind != "PUBLIC" && entry->kind != "PRIVATE" && entry->kind != "DIR") {
    SetErrmsg(errors, list ? "Bad pack file header" : "Bad pack file(3)");
    return kBad;
  }
  // The unpack messages count the kind check as 3, so the size is 4 there.
  std::size_t size_number = list ? 3 : 4;
  if (!ReadField(&entry->size, size_number, errors)) return kBad;
  // A size is decimal digits and no more than the bytes that are left.
  std::size_t left = pack_.size() - pos_;
  std::size_t size = 0;
  bool good = !entry->size.empty();
  for (char c : entry->size) {
    // Testing the size before each further digit keeps it from overflowing: with 50 bytes left,
    // "999" grows to 99 and stops at the third digit.
    if (c < '0' || c > '9' || size > left) {
      good = false;
      break;
    }
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  // The loop does not test the size after its last digit, so "99" with 50 bytes left is caught
  // here.
  if (!good || size > left) {
    ErrmsgPrintf(errors, "Bad pack file(%zu)", size_number);
    return kBad;
  }
  if (entry->is_dir()) size = 0;  // a directory has no bytes, whatever its size says
  // This is a view into the pack, so it is valid only while the pack's memory lives.
  entry->bytes = pack_.substr(pos_, size);
  pos_ += size;
  return kEntry;
}
