// DBPURGE's core: the live records copied into a new data file, the index remapped onto their
// new positions, and the files exchanged for the old ones.
#include "database/db_purge.h"

#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_header.h"
#include "database/db_schema.h"
#include "database/index_entries.h"
#include "database/le_fields.h"
#include "database/record_stream.h"
#include "database/word_subindex.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

// The old index's sections remapped: entries of deleted records dropped, the others given their
// new positions, key order kept. False with *damaged set when an entry holds no record of the
// old index; false alone on a read or write failure (message in errors).
bool RemapSections(Database& db, const Settings& settings, Errors& errors, RandomAccessFile& out,
                   const std::vector<std::int32_t>& newpos, std::int32_t old_nlines,
                   std::vector<std::int32_t>* soffsets, bool* damaged) {
  FileAppender appender(out);
  for (int fi = 0; fi < db.dbstate.nfld(); ++fi) {
    const DbField& f = db.dbstate.fields[static_cast<std::size_t>(fi)];
    if (f.group() || !f.searchable()) continue;
    UpdateWriteLock(settings, db.locktable);
    (*soffsets)[static_cast<std::size_t>(fi)] = static_cast<std::int32_t>(appender.length());
    std::int64_t at = 0;
    const bool read = ForEachIndexEntry(db, f, old_nlines, [&](std::int64_t k, char* e) {
      at = k + 1;
      const std::int32_t pos = EntryPosition(f, e);
      if (pos < 0 || pos >= old_nlines) {
        *damaged = true;
        return false;
      }
      if (newpos[static_cast<std::size_t>(pos)] < 0) return true;
      SetEntryPosition(f, e, newpos[static_cast<std::size_t>(pos)]);
      appender.Append(e, static_cast<std::size_t>(EntrySize(f)));
      return true;
    });
    if (*damaged) return false;
    if (!read) {
      ErrmsgPrintf(errors, "Cant read db file, record %ld", static_cast<long>(at));
      return false;
    }
    if (!appender.ok()) {
      SetErrmsg(errors, "error(3.3) writing to idx file");
      return false;
    }
  }
  if (!appender.Flush()) {
    SetErrmsg(errors, "error(3.3) writing to idx file");
    return false;
  }
  return true;
}

// The word sub-indexes keep their member lists and lose their words: every record is unindexed
// now, and the next DBINDEX lists them anew. Written beside the old ones, for the exchange.
bool WriteEmptyWordIndexes(Errors& errors, const ExchangeFiles& names) {
  for (const auto& [built, place] : names.words) {
    std::vector<std::int32_t> members;
    std::vector<WordEntry> words;
    if (!ReadWordIndex(place, &members, &words)) continue;
    if (!WriteFileReplacing(built, EmptyWordSubIndex(members))) {
      ErrmsgPrintf(errors, "Error opening temporary sub-IDX file %s", built.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool do_purge_db(const DbContext& cx, std::string_view dbname, std::int32_t* removed_count) {
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening input DB: %s"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  DatabaseState& s = cx.db.dbstate;
  if (s.ndeletedlines < 1) {
    CloseDatabase(cx.db);
    *removed_count = 0;
    return true;
  }
  const std::vector<std::string> groups = GroupFieldNamesOf(s.fields);
  const ExchangeFiles names = ExchangeFilesOf(cx.settings, cx.files, dbname, groups, kKudWrite);
  const RebuildMark mark(names.jnl);
  // A refused purge leaves no new file behind to hold the space the next try needs.
  auto refuse = [&](std::string_view message) {
    const std::string kept(message);
    RemoveNewFiles(names);
    return FailClosing(cx.db, cx.errors, kept);
  };
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kRead);
  RecordBitSet deleted_bits;
  if (!ReadDeleteBits(cx.db, &deleted_bits)) return FailClosing(cx.db, cx.errors, "error(3.3c) reading database file");
  RandomAccessFile db2;
  if (names.db2.empty() || !db2.Open(names.db2, RandomAccessFile::kTruncate))
    return refuse(Fmt("error opening output DB: %s", std::string(dbname).c_str()));
  if (!write_db_header(s, cx.errors, dbname, db2)) return refuse(cx.errors.errmsg);
  // The live records, indexed ones first, each noted at its new position.
  const std::int32_t old_nlines = s.nlines;
  std::vector<std::int32_t> newpos(static_cast<std::size_t>(old_nlines), -1);
  std::int32_t live_indexed = 0, live_added = 0, removed = 0;
  {
    FileAppender out(db2, s.dataoffset);
    std::int64_t copied = 0;
    bool ok = ForEachRecord(cx.db, cx.errors, 0, s.total_records(), [&](std::int64_t n, std::string_view record) {
      if (n % 100 == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
      if (record.back() != ' ' || deleted_bits.RecordSelected(n)) {
        ++removed;
        return;
      }
      if (n < old_nlines) newpos[static_cast<std::size_t>(n)] = live_indexed++;
      else ++live_added;
      out.Append(record.data(), record.size());
      ++copied;
    });
    if (!ok) return refuse(cx.errors.errmsg);
    if (!out.Flush()) return refuse(Fmt("Cant write new db file, record %ld", static_cast<long>(copied)));
  }
  const bool has_group = !groups.empty();
  bool with_index = cx.db.dbfiles.have_index && !has_group;
  std::int32_t nlines = live_indexed, naddedlines = live_added;
  if (!with_index) {
    naddedlines += nlines;
    nlines = 0;
  }
  auto write_counters = [&]() {
    std::string words;
    PutInt32(words, nlines);
    PutInt32(words, naddedlines);
    PutInt32(words, s.nfld());
    PutInt32(words, 0);
    return db2.WriteAt(s.CounterOffset(), words.data(), words.size());
  };
  if (!write_counters()) return refuse("error(9) writing to db file");
  // The new index only where there is one to remap: a database with a group field goes unindexed.
  RandomAccessFile id2;
  if (with_index && (names.id2.empty() || !id2.Open(names.id2, RandomAccessFile::kTruncate)))
    return refuse(Fmt("error opening %s.id2", std::string(dbname).c_str()));
  if (with_index) {
    std::vector<std::int32_t> soffsets(static_cast<std::size_t>(s.nfld()), 0);
    for (int fi = 0; fi < s.nfld(); ++fi)
      soffsets[static_cast<std::size_t>(fi)] = s.fields[static_cast<std::size_t>(fi)].soffset;
    bool damaged = false;
    if (RemapSections(cx.db, cx.settings, cx.errors, id2, newpos, old_nlines, &soffsets, &damaged)) {
      std::string words;
      for (std::int32_t o : soffsets) PutInt32(words, o);
      if (!db2.WriteAt(s.SoffsetOffset(0), words.data(), words.size())) return refuse("error(9.1) writing to db file");
      const std::string bitmap(static_cast<std::size_t>(4 * BitBuffLongs(nlines)), '\0');
      if (!id2.WriteAt(id2.Size(), bitmap.data(), bitmap.size())) return refuse("error(3.4b) writing to idx file");
    } else if (damaged) {
      // An index that names records it does not have is no index: every record is unindexed.
      with_index = false;
      naddedlines += nlines;
      nlines = 0;
      if (!write_counters()) return refuse("error(9) writing to db file");
    } else {
      return refuse(cx.errors.errmsg);
    }
  }
  if (has_group && !WriteEmptyWordIndexes(cx.errors, names)) return refuse(cx.errors.errmsg);
  CloseDatabase(cx.db);
  db2.Close();
  id2.Close();
  if (!ExchangeDatabase(cx.errors, names, with_index)) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  *removed_count = removed;
  return true;
}
