// DBSORT's core: the records of a fully indexed database (or a searched selection of them)
// written into a new database in the order of one field, with the index remapped.
#include "database/db_sorted_copy.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_header.h"
#include "database/index_entries.h"
#include "database/le_fields.h"
#include "database/record_stream.h"
#include "database/word_subindex.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

bool Fail(Database& db, Errors& errors, const char* format, std::string_view name) {
  return FailClosing(db, errors, Fmt(format, std::string(name).c_str()));
}

}  // namespace

bool do_copy_db(const DbContext& cx, std::string_view indbname, std::string_view outdbname, std::string_view sortfield,
                std::string_view descending, const RecordBitSet* selection) {
  assert(MayWriteDatabases(cx.db.locktable));  // the output's
  if (!OpenDatabase(cx, indbname, RandomAccessFile::kRead, "error opening input DB: %s")) return false;
  OpenIndex(cx.db, cx.settings, cx.files, indbname, RandomAccessFile::kRead);
  DatabaseState& s = cx.db.dbstate;
  // Everything is checked before the output is touched: a refused copy leaves the target as
  // it was.
  if (!cx.db.dbfiles.have_index && s.total_records() > 0)
    return Fail(cx.db, cx.errors, "error opening input DB index: %s", indbname);
  if (s.DBVersion != 2) return FailClosing(cx.db, cx.errors, "Input DB is wrong version");
  if (s.ndeletedlines > 0) return FailClosing(cx.db, cx.errors, "Input DB cannot have deleted lines");
  if (s.naddedlines > 0) return FailClosing(cx.db, cx.errors, "Input DB is not completely indexed");
  if (sortfield.empty()) return FailClosing(cx.db, cx.errors, "sort field not specified");
  const int sort = s.FindField(GetUpperString(sortfield));
  if (sort < 0 || !s.fields[static_cast<std::size_t>(sort)].searchable())
    return FailClosing(cx.db, cx.errors, "Requested sort field not found in DB");
  if (s.fields[static_cast<std::size_t>(sort)].group())
    return FailClosing(cx.db, cx.errors, "Cannot sort by GRP Field");
  const bool down = descending == "Y" || descending == "y";

  // The copy is written beside the target and exchanged for it whole.
  const std::vector<std::string> groups = GroupFieldNamesOf(s.fields);
  const ExchangeFiles target = ExchangeFilesOf(cx.settings, cx.files, outdbname, groups, kKudWrite);
  const RebuildMark mark(target.jnl);
  auto refuse = [&](std::string_view message) {
    const std::string kept(message);
    RemoveNewFiles(target);
    return FailClosing(cx.db, cx.errors, kept);
  };
  RandomAccessFile outdb, outidx;
  if (target.db2.empty() || !outdb.Open(target.db2, RandomAccessFile::kTruncate)) {
    s.global_dbopenfailed = true;
    return refuse(Fmt("error opening output DB: %s", std::string(outdbname).c_str()));
  }
  if (target.id2.empty() || !outidx.Open(target.id2, RandomAccessFile::kTruncate))
    return refuse(Fmt("error opening output DB index: %s", std::string(outdbname).c_str()));
  if (!write_db_header(s, cx.errors, outdbname, outdb)) return refuse(cx.errors.errmsg);

  // Old positions in rank order.
  const std::int32_t n = s.nlines;
  std::vector<std::int32_t> ranked(static_cast<std::size_t>(n), -1);
  const DbField& key = s.fields[static_cast<std::size_t>(sort)];
  if (!ForEachIndexEntry(cx.db, key, n, [&](std::int64_t i, const char* e) {
        if (i % 100 == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
        ranked[static_cast<std::size_t>(down ? n - 1 - i : i)] = EntryPosition(key, e);
        return true;
      }))
    return refuse("Can't read db index");
  std::erase_if(ranked,
                [&](std::int32_t p) { return p < 0 || p >= n || (selection && !selection->RecordSelected(p)); });

  // The records in rank order; old position to new.
  std::vector<std::int32_t> newpos(static_cast<std::size_t>(n), -1);
  {
    FileAppender out(outdb, s.dataoffset);
    std::string record;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
      if (k % 100 == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
      if (!ReadRecord(cx.db, ranked[k], &record)) return refuse("Error reading db file");
      out.Append(record);
      newpos[static_cast<std::size_t>(ranked[k])] = static_cast<std::int32_t>(k);
    }
    if (!out.Flush()) return refuse("Can't write new db file, record");
  }
  const auto copied = static_cast<std::int32_t>(ranked.size());

  // The index sections, in field order, each in its old key order.
  std::vector<std::int32_t> soffsets;
  FileAppender idx(outidx);
  for (const DbField& f : s.fields) {
    soffsets.push_back(f.soffset);
    if (f.group() || !f.searchable()) continue;
    soffsets.back() = static_cast<std::int32_t>(idx.length());
    if (!ForEachIndexEntry(cx.db, f, n, [&](std::int64_t k, char* e) {
          if (k % 1000 == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
          const std::int32_t p = EntryPosition(f, e);
          if (p < 0 || p >= n) return false;
          if (newpos[static_cast<std::size_t>(p)] < 0) return true;
          SetEntryPosition(f, e, newpos[static_cast<std::size_t>(p)]);
          idx.Append(e, static_cast<std::size_t>(EntrySize(f)));
          return true;
        }))
      return refuse("Can't read db index");
  }
  // The delete bitmap, all clear: the index is only whole with it.
  idx.Append(std::string(static_cast<std::size_t>(4 * BitBuffLongs(copied)), '\0'));
  if (!idx.Flush()) return refuse("error writing to idx file");

  // Counters and section offsets. The copies keep their record numbers, so the next number
  // stays the input's: a later DBADD must not hand out one of them again.
  std::string words;
  PutInt32(words, s.NextRecord);
  PutInt32(words, copied);
  PutInt32(words, 0);
  PutInt32(words, s.nfld());
  PutInt32(words, 0);
  for (std::int32_t o : soffsets) PutInt32(words, o);
  if (!outdb.WriteAt(4, words.data(), words.size())) return refuse("error(9) writing to db file");

  // Word sub-indexes: the members and words as they are, positions renumbered; records left
  // out of a selection leave their places.
  std::size_t k = 0;
  for (const DbField& g : s.fields) {
    if (!g.group()) continue;
    const std::string& path = target.words[k++].first;
    std::vector<std::int32_t> members;
    std::vector<WordEntry> entries;
    if (!ReadWordIndex(DbFileName(cx.settings, cx.files, indbname, "-" + g.name + ".idx", kKudRead), &members,
                       &entries))
      return refuse(Fmt("Sub-IDX file for field %s not found.", g.name.c_str()));
    for (WordEntry& w : entries) {
      std::vector<std::int32_t> moved;
      for (std::int32_t p : w.positions)
        if (p >= 0 && p < n && newpos[static_cast<std::size_t>(p)] >= 0)
          moved.push_back(newpos[static_cast<std::size_t>(p)]);
      std::sort(moved.begin(), moved.end());
      w.positions = std::move(moved);
    }
    std::erase_if(entries, [](const WordEntry& w) { return w.positions.empty(); });
    if (path.empty() || !WriteFileReplacing(path, WordIndexBytes(members, entries)))
      return refuse(Fmt("Cannot open new Sub-IDX file for field %s.", g.name.c_str()));
  }
  CloseDatabase(cx.db);
  outdb.Close();
  outidx.Close();
  return ExchangeDatabase(cx.errors, target, true);
}
