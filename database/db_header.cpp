#include "database/db_header.h"

#include <array>
#include <cstdint>
#include <limits>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/le_fields.h"
#include "files/path_resolver.h"

int DatabaseState::FindField(const std::string& upper_name) const {
  for (int i = 0; i < nfld(); ++i)
    if (fields[i].name == upper_name) return i;
  return -1;
}

int DatabaseState::FindFieldIgnoringCase(const std::string& name) const {
  for (int i = 0; i < nfld(); ++i)
    if (EqualsIgnoreCase(fields[i].name, name)) return i;
  return -1;
}

namespace {

std::string ScriptFileName(std::string_view dbname, std::string_view ext) {
  std::string name(dbname);
  if (!ext.empty() && ext[0] != '-') name += '.';
  name += ext;
  return name;
}

}  // namespace

std::string DbFileName(const Settings& settings, Files& files, std::string_view dbname, std::string_view ext,
                       int kud_access_type) {
  return constructfilename(settings, files, ScriptFileName(dbname, ext), kud_access_type);
}

std::string ExistingDbFileName(const Settings& settings, Files& files, std::string_view dbname, std::string_view ext,
                               int kud_access_type) {
  return ExistingFileName(settings, files, ScriptFileName(dbname, ext), kud_access_type);
}

std::optional<std::vector<std::string>> ExistingDbFileNames(const Settings& settings, Files& files,
                                                            std::string_view dbname,
                                                            std::initializer_list<std::string_view> exts,
                                                            int kud_access_type) {
  std::vector<std::string> suffixes;
  for (std::string_view ext : exts) suffixes.push_back(ScriptFileName("", ext));
  return ExistingFileNames(settings, files, dbname, suffixes, kud_access_type);
}

int ComputeFieldOffsets(DatabaseState& state) {
  std::int64_t running = 0;
  for (auto& field : state.fields) {
    field.offset = static_cast<std::int32_t>(running);
    if (field.group()) continue;
    if (field.leng < 1) return 14;
    running += field.leng;
    if (running >= kMaxDbRecordLength) return 15;
  }
  state.recordlength = static_cast<std::int32_t>(running + 1);
  return 0;
}

namespace {

bool HeaderFailure(Errors& errors, std::string_view dbname, int step) {
  ErrmsgPrintf(errors, "error(%d) reading input file: %.*s.db", step, static_cast<int>(dbname.size()), dbname.data());
  return false;
}

// The header from its bytes, which may run on into the records. `needed` gets the header's size
// once its field count is read: more than the bytes given when they end inside it.
bool HeaderFromBytes(DatabaseState& s, Errors& errors, std::string_view dbname, std::string_view head,
                     std::size_t* needed) {
  std::size_t at = 0;
  auto read_word = [&](std::int32_t* out) {
    if (at + 4 > head.size()) return false;
    *out = LoadInt32(head.data() + at);
    at += 4;
    return true;
  };
  std::int32_t first = 0;
  if (!read_word(&first)) return HeaderFailure(errors, dbname, 1);
  if (first < 0) {
    s.DBVersion = -10 - first;
    if (!read_word(&s.NextRecord)) return HeaderFailure(errors, dbname, 2);
    if (!read_word(&s.nlines)) return HeaderFailure(errors, dbname, 3);
  } else {
    s.DBVersion = 1;
    s.NextRecord = 0;
    s.nlines = first;
  }
  std::int32_t nfld = 0;
  if (!read_word(&s.naddedlines)) return HeaderFailure(errors, dbname, 4);
  if (!read_word(&nfld)) return HeaderFailure(errors, dbname, 5);
  if (nfld < 1 || nfld > kMaxFields) return HeaderFailure(errors, dbname, 6);
  if (!read_word(&s.ndeletedlines)) return HeaderFailure(errors, dbname, 7);
  // A damaged header's negative counts would size every record set below zero, counts whose sum
  // passes the largest record position would overflow it, and more deleted records than records
  // would overflow the deleted count as records are deleted.
  if (s.nlines < 0 || s.naddedlines < 0 || s.ndeletedlines < 0 ||
      static_cast<std::int64_t>(s.nlines) + s.naddedlines > std::numeric_limits<std::int32_t>::max() ||
      s.ndeletedlines > s.total_records())
    return HeaderFailure(errors, dbname, 13);
  const auto n = static_cast<std::size_t>(nfld);
  *needed = at + 50 * n;
  const int steps[5] = {8, 9, 10, 11, 12};
  const std::size_t ends[5] = {4 * n, 44 * n, 45 * n, 46 * n, 50 * n};
  for (int k = 0; k < 5; ++k)
    if (at + ends[k] > head.size()) return HeaderFailure(errors, dbname, steps[k]);
  const char* rest = head.data() + at;
  // Every member is set below: the fields of the last read are written over, their names' room
  // kept.
  s.fields.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    DbField& f = s.fields[i];
    f.soffset = LoadInt32(rest + 4 * i);
    const char* name = rest + 4 * n + 40 * i;
    f.name.assign(name, strnlen(name, kFieldNameSlot));
    f.type = static_cast<unsigned char>(rest[44 * n + i]);
    f.srch = rest[45 * n + i];
    f.leng = LoadInt32(rest + 46 * n + 4 * i);
    f.offset = 0;
  }
  int bad = ComputeFieldOffsets(s);
  if (bad != 0) return HeaderFailure(errors, dbname, bad);
  s.dataoffset = static_cast<std::int64_t>(at + 50 * n);
  return true;
}

}  // namespace

bool read_db_header(DatabaseState& dbstate, Errors& errors, std::string_view dbname, const RandomAccessFile& file,
                    std::int64_t expected_size, bool* unread) {
  // A first read takes the header of the size it had when last read, or else of up to twenty
  // fields; a second one the rest of a larger header. The steps find what is missing.
  constexpr std::size_t kFirstRead = 1024;
  const std::size_t first = expected_size > 0 && expected_size <= HeaderSize(2, kMaxFields)
                                ? static_cast<std::size_t>(expected_size)
                                : kFirstRead;
  // Every built-in reads the header: the first read needs no allocation, the reads fill it.
  std::array<char, kFirstRead> room;
  std::string large;
  char* bytes = room.data();
  if (first > room.size()) {
    large.resize(first);
    bytes = large.data();
  }
  long got = file.ReadSome(0, bytes, first);
  if (unread) *unread = got < 0;
  const std::string_view head(bytes, static_cast<std::size_t>(got < 0 ? 0 : got));
  std::size_t needed = 0;
  if (HeaderFromBytes(dbstate, errors, dbname, head, &needed)) return true;
  // The file ended, or the header is damaged within the bytes read: the message stands.
  if (head.size() < first || needed <= head.size()) return false;
  std::string whole(head);
  whole.resize(needed);
  got = file.ReadSome(static_cast<std::int64_t>(first), whole.data() + first, needed - first);
  if (unread) *unread = got < 0;
  whole.resize(first + static_cast<std::size_t>(got < 0 ? 0 : got));
  return HeaderFromBytes(dbstate, errors, dbname, whole, &needed);
}

std::string HeaderBytes(const DatabaseState& s) {
  std::string out;
  if (s.DBVersion == 2) {
    PutInt32(out, -12);
    PutInt32(out, s.NextRecord);
  }
  PutInt32(out, s.nlines);
  PutInt32(out, s.naddedlines);
  PutInt32(out, s.nfld());
  PutInt32(out, s.ndeletedlines);
  for (const auto& f : s.fields) PutInt32(out, f.soffset);
  for (const auto& f : s.fields) {
    std::string slot(kFieldNameSlot, '\0');
    slot.replace(0, std::min<std::size_t>(f.name.size(), kMaxFieldName), f.name.substr(0, kMaxFieldName));
    out += slot;
  }
  for (const auto& f : s.fields) out += static_cast<char>(f.type);
  for (const auto& f : s.fields) out += f.srch;
  for (const auto& f : s.fields) PutInt32(out, f.leng);
  return out;
}

bool write_db_header(DatabaseState& dbstate, Errors& errors, std::string_view dbname, RandomAccessFile& file) {
  const std::string bytes = HeaderBytes(dbstate);
  if (!file.WriteAt(0, bytes.data(), bytes.size())) {
    if (dbstate.DBVersion == 2)
      ErrmsgPrintf(errors, "error(1.1) writing to db file %.*s", static_cast<int>(dbname.size()), dbname.data());
    else ErrmsgPrintf(errors, "error(1) writing to db file %.*s", static_cast<int>(dbname.size()), dbname.data());
    return false;
  }
  dbstate.dataoffset = static_cast<std::int64_t>(bytes.size());
  return true;
}
