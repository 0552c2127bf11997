#include "engine/history_compaction.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/variable_file.h"
#include "engine/history_index.h"
#include "platform/files.h"
#include "platform/owner_only.h"

namespace {

// What the kept page views may fill of the bound: the rest is room for the page views to come,
// so a session compacts once in many page views.
constexpr long kKeptRecordBytes = kMaxRecordOffset / 2;
constexpr std::size_t kEntrySize = 12;

// The new index and record file are written beside the old ones first. The new index taking
// its place is the moment the compaction happens; the record file follows it.
std::string NewIndexName(const Session& session) { return SessionFileName(session.pathsys, session.uid, ".an"); }
std::string NewRecordsName(const Session& session) { return SessionFileName(session.pathsys, session.uid, ".bn"); }

struct Entry {
  long offset = 0;
  long length = 0;
  long count = 0;
};

Entry EntryAt(std::string_view index, std::size_t at) {
  return {Int32At(index, at), Int32At(index, at + 4), Int32At(index, at + 8)};
}

// An entry whose records lie within the record file, as a lookup would accept them.
bool Readable(const Entry& e, std::size_t records) {
  return e.offset >= 0 && e.offset <= kMaxRecordOffset && e.length >= 1 && e.length <= kMaxRecordLength &&
         e.count >= 1 && e.count <= kMaxRecordCount && static_cast<std::size_t>(e.offset + e.length) <= records;
}

}  // namespace

bool FinishHistoryCompaction(const Session& session) {
  std::string records = NewRecordsName(session);
  if (::access(records.c_str(), F_OK) != 0) return true;
  std::string index = NewIndexName(session);
  if (::access(index.c_str(), F_OK) == 0) {
    ::unlink(index.c_str());
    ::unlink(records.c_str());
    return true;
  }
  return RenameReplace(records, session.sessiondata);
}

bool CompactHistory(const Session& session, long current) {
  std::string index, records;
  if (!ReadWholeFile(session.sessionheader, index) || !ReadWholeFile(session.sessiondata, records)) return false;
  if (index.size() < kSessionKeySize) return false;
  const std::size_t views = (index.size() - kSessionKeySize) / kEntrySize;
  // The most recent page views, newest first, as long as their records fit what is kept.
  std::vector<Entry> entries(views);
  std::vector<bool> kept(views, false);
  long total = 0;
  for (std::size_t n = views; n-- > 0;) {
    if (static_cast<long>(n) + 1 == current) continue;
    entries[n] = EntryAt(index, kSessionKeySize + n * kEntrySize);
    if (!Readable(entries[n], records.size())) continue;
    if (total + entries[n].length > kKeptRecordBytes) break;
    total += entries[n].length;
    kept[n] = true;
  }
  std::string new_index = index.substr(0, kSessionKeySize);
  std::string new_records;
  new_records.reserve(static_cast<std::size_t>(total));
  for (std::size_t n = 0; n < views; ++n) {
    // An emptied entry fails every lookup, so its links restart.
    Entry e;
    if (kept[n]) {
      e = entries[n];
      new_records.append(records, static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.length));
      e.offset = static_cast<long>(new_records.size()) - e.length;
    }
    AppendInt32(new_index, e.offset);
    AppendInt32(new_index, e.length);
    AppendInt32(new_index, e.count);
  }
  new_index.append(index, kSessionKeySize + views * kEntrySize);
  const std::string index_name = NewIndexName(session);
  const std::string records_name = NewRecordsName(session);
  ::unlink(index_name.c_str());
  ::unlink(records_name.c_str());
  if (WriteNewFile(index_name, new_index, kOwnerOnlyFile) != NewFileResult::kWritten) return false;
  if (WriteNewFile(records_name, new_records, kOwnerOnlyFile) != NewFileResult::kWritten ||
      !RenameReplace(index_name, session.sessionheader)) {
    ::unlink(index_name.c_str());
    ::unlink(records_name.c_str());
    return false;
  }
  return FinishHistoryCompaction(session);
}
