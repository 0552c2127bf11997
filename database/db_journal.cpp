#include "database/db_journal.h"

#include <cerrno>
#include <vector>

#include "database/db_header.h"
#include "database/le_fields.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

// "KJNL", then each file's length before the write (8 bytes each, data file first); then the
// entries: the file's letter, the offset (8 bytes), the length (4 bytes) and the old bytes. A
// header or an entry cut short was never followed by the write it covers.
constexpr std::string_view kMagic = "KJNL";
constexpr std::size_t kHeaderSize = 4 + 8 + 8;
constexpr std::size_t kEntryHead = 1 + 8 + 4;

void PutInt64(std::string& out, std::int64_t value) {
  PutInt32(out, static_cast<std::int32_t>(static_cast<std::uint64_t>(value) & 0xffffffffu));
  PutInt32(out, static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32));
}

std::int64_t LoadInt64(const char* in) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(LoadUint32(in)) |
                                   (static_cast<std::uint64_t>(LoadUint32(in + 4)) << 32));
}

struct Entry {
  JournaledFile file;
  std::int64_t offset;
  std::string old;
};

// The whole entries of a journal's bytes after its header.
std::vector<Entry> EntriesOf(const std::string& bytes) {
  std::vector<Entry> entries;
  std::size_t at = kHeaderSize;
  while (at + kEntryHead <= bytes.size()) {
    const char file = bytes[at];
    const std::int64_t offset = LoadInt64(bytes.data() + at + 1);
    const std::size_t n = LoadUint32(bytes.data() + at + 9);
    if (n > bytes.size() - at - kEntryHead || offset < 0 || (file != 'D' && file != 'I')) break;
    entries.push_back({static_cast<JournaledFile>(file), offset, bytes.substr(at + kEntryHead, n)});
    at += kEntryHead + n;
  }
  return entries;
}

// Puts one file back: its old bytes, newest entry first so that the oldest win, then its old
// length. False when something could not be written.
bool PutBack(const std::string& path, JournaledFile which, std::int64_t length, const std::vector<Entry>& entries) {
  bool any = length >= 0;
  for (const Entry& e : entries) any = any || e.file == which;
  if (!any) return true;
  RandomAccessFile file;
  // A file that is not there has nothing to put back (a data file gone is no database); one that
  // could not be opened keeps the journal for the next try.
  if (!file.Open(path, RandomAccessFile::kUpdate)) return PresenceAfterFailure(errno) == Presence::kNone;
  bool done = true;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->file == which && !file.WriteAt(it->offset, it->old.data(), it->old.size())) done = false;
  if (length >= 0 && file.Size() > length && !file.Truncate(length)) done = false;
  return done;
}

}  // namespace

bool Journal::Create(const std::string& path, std::int64_t data_length, std::int64_t index_length) {
  // Kept when present: a journal that a write left and no recovery could put back is not lost.
  if (path.empty() || !file_.Open(path, RandomAccessFile::kCreate)) return false;
  std::string header(kMagic);
  PutInt64(header, data_length);
  PutInt64(header, index_length);
  if (file_.SeenSize() != 0 || !file_.WriteAt(0, header.data(), header.size())) {
    const bool left = file_.SeenSize() != 0;
    file_.Close();
    if (!left) RemoveFile(path);
    return false;
  }
  path_ = path;
  end_ = static_cast<std::int64_t>(header.size());
  return true;
}

bool Journal::Add(JournaledFile file, std::int64_t offset, std::string_view old) {
  std::string entry(1, static_cast<char>(file));
  PutInt64(entry, offset);
  PutInt32(entry, static_cast<std::int32_t>(old.size()));
  entry += old;
  if (!file_.WriteAt(end_, entry.data(), entry.size())) return false;
  end_ += static_cast<std::int64_t>(entry.size());
  return true;
}

bool Journal::Remove() {
  if (!file_.IsOpen()) return true;
  file_.Close();
  return RemoveFile(path_);
}

std::string JournalName(const Settings& settings, Files& files, std::string_view dbname) {
  return DbFileName(settings, files, dbname, "jnl", kKudWrite);
}

bool RecoverJournal(const Settings& settings, Files& files, std::string_view dbname, int kud_access_type) {
  const std::string path = DbFileName(settings, files, dbname, "jnl", kud_access_type);
  RandomAccessFile journal;
  // Gone since it was found: another lock put it back.
  if (!journal.Open(path, RandomAccessFile::kRead)) return PresenceAfterFailure(errno) == Presence::kNone;
  const std::int64_t size = journal.SeenSize();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!journal.ReadAt(0, bytes.data(), bytes.size())) return false;
  journal.Close();
  // A header cut short: the write had not begun.
  if (bytes.size() >= kHeaderSize && bytes.compare(0, kMagic.size(), kMagic) == 0) {
    const std::vector<Entry> entries = EntriesOf(bytes);
    const bool data = PutBack(DbFileName(settings, files, dbname, "db", kud_access_type), JournaledFile::kData,
                              LoadInt64(bytes.data() + 4), entries);
    const bool index = PutBack(DbFileName(settings, files, dbname, "idx", kud_access_type), JournaledFile::kIndex,
                               LoadInt64(bytes.data() + 12), entries);
    // Kept until everything is back, for the next lock to try again.
    if (!data || !index) return false;
  }
  return RemoveFile(path);
}
