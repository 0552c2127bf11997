#include "database/index_build.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_header.h"
#include "database/db_schema.h"
#include "database/index_entries.h"
#include "database/key_values.h"
#include "database/le_fields.h"
#include "database/record_stream.h"
#include "database/undo_log.h"
#include "database/word_index_build.h"
#include "database/word_subindex.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

// Missing word sub-indexes: every one is made anew, empty, from the schema file as it is now,
// beside the old ones (under the name of the built one).
bool RecreateWordIndexes(const Settings& settings, Files& files, const DatabaseState& dbstate, Errors& errors,
                         std::string_view dbname) {
  std::string text;
  Schema schema;
  const std::string conf = DbFileName(settings, files, dbname, "conf", 0);
  if (conf.empty() || !ReadWholeFile(conf, text) || !ParseSchema(errors, dbname, text, &schema)) return false;
  for (const DbField& g : dbstate.fields) {
    if (!g.group()) continue;
    std::vector<int> members;
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
      if (schema.fields[i].name != g.name) continue;
      for (int m : schema.members[i]) {
        int here = dbstate.FindField(schema.fields[static_cast<std::size_t>(m)].name);
        if (here >= 0 && !dbstate.fields[static_cast<std::size_t>(here)].group()) members.push_back(here);
      }
    }
    const std::string path = DbFileName(settings, files, dbname, "-" + g.name + ".id2", 1);
    if (path.empty() || !WriteFileReplacing(path, EmptyWordSubIndex(members))) return false;
  }
  return true;
}

// A retirement stopped between its bit and its status byte leaves a record deleted by the old
// index's bit alone. A build gives such records their status byte before the old index stops
// counting (its header write, or its removal): from then until a new index is in place, only
// status bytes tell deleted records. The old bytes go into `marks`; false with the message in
// errors.
bool MarkDeletedByBit(Database& db, Errors& errors, UndoLog& marks, const RecordBitSet& old_bits) {
  const DatabaseState& s = db.dbstate;
  char status = ' ';
  for (std::int64_t n = old_bits.NextSelected(0); n < old_bits.records(); n = old_bits.NextSelected(n + 1)) {
    const std::int64_t at = s.RecordOffset(n) + s.recordlength - 1;
    if (!db.dbfiles.IFDB.ReadAt(at, &status, 1)) {
      ErrmsgPrintf(errors, "Error reading record %ld", static_cast<long>(n));
      return false;
    }
    if (status == ' ' && !marks.Write(db.dbfiles.IFDB, at, "X", " ")) {
      ErrmsgPrintf(errors, "Error deleting record %ld", static_cast<long>(n));
      return false;
    }
  }
  return true;
}

}  // namespace

bool do_index_db(const DbContext& cx, std::string_view dbname, std::int64_t maxrec, std::int64_t* indexed,
                 std::int64_t* unindexed) {
  const std::string stem(dbname);
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening DB %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  DatabaseState& s = cx.db.dbstate;
  // The files a build writes beside the index and word sub-indexes it replaces: a refused one
  // leaves none of them behind.
  const ExchangeFiles built_files =
      ExchangeFilesOf(cx.settings, cx.files, dbname, GroupFieldNamesOf(s.fields), kKudWrite);
  const RebuildMark mark(built_files.jnl);
  UndoLog marks;  // status bytes given to records deleted by a bit alone
  auto refuse = [&](std::string_view message) {
    const std::string kept(message);
    marks.Undo();
    RemoveNewFiles(built_files);
    return FailClosing(cx.db, cx.errors, kept);
  };
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kRead);
  RecordBitSet old_bits;
  if (!ReadDeleteBits(cx.db, &old_bits))
    return FailClosing(cx.db, cx.errors, "Can't read old IDX file, deleted records");
  std::vector<std::string> missing;  // word sub-indexes not there
  for (const auto& word : built_files.words)
    if (!IsRegularFile(word.second)) missing.push_back(word.second);
  const bool missing_words = !missing.empty();
  if (missing_words) {
    // Every record is indexed anew, from empty word sub-indexes; the old index stays in place
    // until the new one takes it. The new delete bits come from status bytes.
    if (!MarkDeletedByBit(cx.db, cx.errors, marks, old_bits)) return refuse(cx.errors.errmsg);
    if (cx.db.dbfiles.have_index) {
      // Everything is indexed anew.
      s.naddedlines += s.nlines;
      s.nlines = 0;
      cx.db.dbfiles.have_index = false;
      old_bits.Resize(0);
    }
    old_bits.Resize(0);
    if (!RecreateWordIndexes(cx.settings, cx.files, s, cx.errors, dbname))
      return refuse(Fmt("Create temporary GRP db failed (%s)", (stem + "-tempx253").c_str()));
  }
  const bool old_index = cx.db.dbfiles.have_index && s.nlines > 0;
  const std::int64_t M = std::max<std::int64_t>(0, std::min<std::int64_t>(maxrec, s.naddedlines));
  // Records beside missing word sub-indexes are unindexed anew even when none is to be indexed
  // now: the index goes with the empty word sub-indexes.
  if (M < 1 && !(missing_words && s.total_records() > 0)) {
    // Nothing to index: word sub-indexes made anew take the missing ones' places only in a
    // database without records, which they describe whatever the index says.
    if (missing_words)
      for (const auto& [built, place] : built_files.words)
        if (!RenameReplace(built, place)) return refuse("error renaming new idx file");
    RemoveNewFiles(built_files);
    // The build's index file is left, empty.
    RandomAccessFile empty;
    if (!built_files.id2.empty()) empty.Open(built_files.id2, RandomAccessFile::kTruncate);
    CloseDatabase(cx.db);
    *indexed = *unindexed = 0;
    return true;
  }
  const std::string& id2_name = built_files.id2;
  RandomAccessFile id2;
  if (id2_name.empty() || !id2.Open(id2_name, RandomAccessFile::kTruncate))
    return refuse(Fmt("error opening temporary IDX %s", ScriptPathOf(cx.settings, id2_name).c_str()));
  const std::int64_t N = s.nlines;
  FileAppender out(id2);
  std::vector<std::int32_t> new_offsets(static_cast<std::size_t>(s.nfld()), 0);
  for (int fi = 0; fi < s.nfld(); ++fi) {
    const DbField& f = s.fields[static_cast<std::size_t>(fi)];
    if (f.group() || !f.searchable()) {
      new_offsets[static_cast<std::size_t>(fi)] = f.soffset;
      continue;
    }
    UpdateWriteLock(cx.settings, cx.db.locktable);
    const int size = EntrySize(f);
    std::string entries(static_cast<std::size_t>(M * size), '\0');
    bool dollars_ok = true;
    std::string entry;
    if (!ForEachRecord(cx.db, cx.errors, N, M, [&](std::int64_t j, std::string_view record) {
          if (!MakeIndexEntry(f, record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.leng)),
                              static_cast<std::int32_t>(N + j), &entry))
            dollars_ok = false;
          entry.copy(entries.data() + j * size, static_cast<std::size_t>(size));
        }))
      return refuse(cx.errors.errmsg);
    if (!dollars_ok) return refuse(kDollarTooLarge);
    // Equal keys stay in record order, so one build and several smaller ones give one index.
    std::vector<std::int64_t> order(static_cast<std::size_t>(M));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
      int c = CompareIndexKeys(f, entries.data() + a * size, entries.data() + b * size);
      return c != 0 ? c < 0 : a < b;
    });
    UpdateWriteLock(cx.settings, cx.db.locktable);
    new_offsets[static_cast<std::size_t>(fi)] = static_cast<std::int32_t>(out.length());
    std::size_t next = 0;
    auto new_entry = [&](std::size_t k) { return entries.data() + order[k] * size; };
    if (old_index) {
      // The old section streams through in chunks.
      const std::int64_t per_chunk = std::max<std::int64_t>(1, kStreamChunkBytes / size);
      std::string chunk;
      for (std::int64_t k = 0; k < N; k += per_chunk) {
        const std::int64_t count = std::min(per_chunk, N - k);
        chunk.resize(static_cast<std::size_t>(count * size));
        if (!cx.db.dbfiles.IFIDX.ReadAt(f.soffset + k * size, chunk.data(), chunk.size()))
          return refuse(Fmt("Can't read old IDX file, record %ld", static_cast<long>(k)));
        for (std::int64_t j = 0; j < count; ++j) {
          const char* old = chunk.data() + j * size;
          while (next < order.size() && CompareIndexKeys(f, new_entry(next), old) < 0)
            out.Append(new_entry(next++), static_cast<std::size_t>(size));
          out.Append(old, static_cast<std::size_t>(size));
        }
      }
    }
    while (next < order.size()) out.Append(new_entry(next++), static_cast<std::size_t>(size));
    if (!out.ok())
      return refuse(old_index ? "error(3.3) writing to new IDX file" : "error(3.3b) writing to new IDX file");
  }
  // The delete bitmap for N + M records: the old bits kept, the new ones from the records.
  RecordBitSet bits(N + M);
  if (old_index)
    for (std::int64_t n = old_bits.NextSelected(0); n < old_bits.records(); n = old_bits.NextSelected(n + 1))
      bits.SelectRecord(n);
  if (s.ndeletedlines > 0) {
    const std::int64_t from = old_index ? N : 0;
    if (!ForEachRecord(cx.db, cx.errors, from, N + M - from, [&](std::int64_t j, std::string_view record) {
          if (record.back() != ' ') bits.SelectRecord(from + j);
        }))
      return refuse("error(3.3c) reading database file");
  }
  out.Append(bits.bytes());
  if (!out.Flush()) return refuse("error(3.3c) writing to new IDX file");
  id2.Close();
  // Word sub-indexes: built completely beside the old ones.
  std::vector<std::pair<std::string, std::string>> renames;  // built file, its place
  for (const auto& [built, place] : built_files.words) {
    UpdateWriteLock(cx.settings, cx.db.locktable);
    std::vector<std::int32_t> members;
    std::vector<WordEntry> old_words;
    if (!ReadWordIndex(missing_words ? built : place, &members, &old_words)) continue;
    // Positions at or beyond N come from a build that stopped before its counters.
    for (auto& w : old_words) std::erase_if(w.positions, [&](std::int32_t p) { return p < 0 || p >= N; });
    std::erase_if(old_words, [](const WordEntry& w) { return w.positions.empty(); });
    std::int64_t added = 0;
    if (!CountNewWords(cx.db, cx.errors, members, N, M, &added)) return refuse("Error reading db file");
    if (added == 0 && N > 0) continue;
    if (!WriteWordSubIndex(cx.db, cx.errors, members, old_words, N, M, built)) return refuse(cx.errors.errmsg);
    renames.emplace_back(built, place);
  }
  // Records deleted by their bit alone get their status byte, which tells them deleted while the
  // header's counters and the index in place do not match.
  if (!MarkDeletedByBit(cx.db, cx.errors, marks, old_bits)) return refuse(cx.errors.errmsg);
  s.nlines = static_cast<std::int32_t>(N + M);
  s.naddedlines = static_cast<std::int32_t>(s.naddedlines - M);
  // One write: the counters, the unchanged field count and deleted count, and the offsets.
  std::string words;
  PutInt32(words, s.nlines);
  PutInt32(words, s.naddedlines);
  PutInt32(words, s.nfld());
  PutInt32(words, s.ndeletedlines);
  for (std::int32_t o : new_offsets) PutInt32(words, o);
  std::string old_header(words.size(), '\0');
  if (!cx.db.dbfiles.IFDB.ReadAt(s.CounterOffset(), old_header.data(), old_header.size()))
    return refuse("error(9) writing to db file");
  // From the mark on, a run killed part way is finished by the next lock of the database.
  if (!MarkIndexExchange(built_files, s.CounterOffset(), words))
    return refuse(Fmt("error opening temporary IDX %s", ScriptPathOf(cx.settings, built_files.tdx).c_str()));
  if (!cx.db.dbfiles.IFDB.WriteAt(s.CounterOffset(), words.data(), words.size())) {
    RemoveFile(built_files.tdx);
    return refuse("error(9) writing to db file");
  }
  if (!PlaceNewIndex(built_files)) {
    // The old index is still in place, and goes with the old header again (a word sub-index
    // placed already holds the old one's words of the records it indexes; one that was missing
    // goes again).
    cx.db.dbfiles.IFDB.WriteAt(s.CounterOffset(), old_header.data(), old_header.size());
    for (const std::string& place : missing) RemoveFile(place);
    RemoveFile(built_files.tdx);
    return refuse("error renaming new idx file");
  }
  RemoveFile(built_files.tdx);
  CloseDatabase(cx.db);
  *indexed = M;
  *unindexed = M < 1 ? 0 : s.naddedlines;
  return true;
}
