// DBPURGE's core: the live records copied into a new data file, the index remapped onto their
// new positions, and the files exchanged by renames that are undone on failure.
#include "database/db_purge.h"

#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_frame.h"
#include "database/db_header.h"
#include "database/db_schema.h"
#include "database/index_entries.h"
#include "database/le_fields.h"
#include "database/record_stream.h"
#include "database/word_subindex.h"
#include "files/sandbox.h"
#include "platform/files.h"

namespace {

struct PurgeFiles {
  std::string db, db2, idx, id2, tdb, tdx;
  PurgeFiles(Files& files, std::string_view dbname)
      : db(DbFileName(files, dbname, "db", kKudWrite)), db2(DbFileName(files, dbname, "db2", kKudWrite)), idx(DbFileName(files, dbname, "idx", kKudWrite)),
        id2(DbFileName(files, dbname, "id2", kKudWrite)), tdb(DbFileName(files, dbname, "tdb", kKudWrite)), tdx(DbFileName(files, dbname, "tdx", kKudWrite)) {}
};

int Fail(Database& db, Data* returndata, std::string_view message) {
  CloseDatabase(db);
  DbSetFalse(returndata, message);
  DataPutIndex(returndata, 1, 0, "0");
  return -1;
}

// The old index's sections remapped: entries of deleted records dropped, the others given their
// new positions, key order kept. False with *damaged set when an entry holds no record of the
// old index; false alone on a read or write failure (message in errors).
bool RemapSections(Database& db, Errors& errors, RandomAccessFile& out, const std::vector<std::int32_t>& newpos, std::int32_t old_nlines,
                   std::vector<std::int32_t>* soffsets, bool* damaged) {
  FileAppender appender(out);
  for (int fi = 0; fi < db.dbstate.nfld(); ++fi) {
    const DbField& f = db.dbstate.fields[static_cast<std::size_t>(fi)];
    if (f.group() || !f.searchable()) continue;
    UpdateWriteLock(db.locktable);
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

// Puts the new files in place of the old ones; every failed step puts back what was moved.
bool ExchangeFiles(Errors& errors, const PurgeFiles& n, bool old_index, bool new_index) {
  RemoveFile(n.tdb);
  RemoveFile(n.tdx);
  if (!RenameReplace(n.db, n.tdb)) return SetErrmsg(errors, "error renaming old db file"), false;
  if (old_index && !RenameReplace(n.idx, n.tdx)) {
    RenameReplace(n.tdb, n.db);
    return SetErrmsg(errors, "error renaming old idx file"), false;
  }
  if (!RenameReplace(n.db2, n.db)) {
    RenameReplace(n.tdb, n.db);
    if (old_index) RenameReplace(n.tdx, n.idx);
    return SetErrmsg(errors, "error renaming new db file"), false;
  }
  if (new_index && !RenameReplace(n.id2, n.idx)) {
    RemoveFile(n.db);
    RenameReplace(n.tdb, n.db);
    if (old_index) RenameReplace(n.tdx, n.idx);
    return SetErrmsg(errors, "error renaming new idx file"), false;
  }
  RemoveFile(n.tdb);
  if (old_index) RemoveFile(n.tdx);
  return true;
}

// The word sub-indexes keep their member lists and lose their words: every record is unindexed
// now, and the next DBINDEX lists them anew.
void ResetWordIndexes(Files& files, const DatabaseState& dbstate, std::string_view dbname) {
  for (const DbField& g : dbstate.fields) {
    if (!g.group()) continue;
    const std::string path = DbFileName(files, dbname, "-" + g.name + ".idx", kKudWrite);
    std::vector<std::int32_t> members;
    std::vector<WordEntry> words;
    if (!ReadWordIndex(path, &members, &words)) continue;
    WriteFileReplacing(path, EmptyWordSubIndex(members));
  }
}

}  // namespace

int do_purge_db(Database& db, Files& files, Errors& errors, std::string_view dbname, Data* returndata) {
  if (OpenDatabase(db, files, errors, dbname, RandomAccessFile::kUpdate, "error opening input DB: %s") != 0) return Fail(db, returndata, errors.errmsg);
  DatabaseState& s = db.dbstate;
  if (s.ndeletedlines < 1) {
    CloseDatabase(db);
    DataPutIndex(returndata, 0, 0, "TRUE");
    DataPutIndex(returndata, 1, 0, "0");
    DataPutIndex(returndata, 0, 1, "OK");
    return 0;
  }
  const PurgeFiles names(files, dbname);
  const bool old_index_file = IsRegularFile(names.idx);
  OpenIndex(db, files, dbname, RandomAccessFile::kRead);
  RecordBitSet deleted_bits;
  if (!ReadDeleteBits(db, &deleted_bits)) return Fail(db, returndata, "error(3.3c) reading database file");
  RandomAccessFile db2;
  if (names.db2.empty() || !db2.Open(names.db2, RandomAccessFile::kTruncate))
    return Fail(db, returndata, Fmt("error opening output DB: %s", std::string(dbname).c_str()));
  RandomAccessFile id2;
  if (names.id2.empty() || !id2.Open(names.id2, RandomAccessFile::kTruncate))
    return Fail(db, returndata, Fmt("error opening %s.id2", std::string(dbname).c_str()));
  if (write_db_header(s, errors, dbname, db2) != 0) return Fail(db, returndata, errors.errmsg);
  // The live records, indexed ones first, each noted at its new position.
  const std::int32_t old_nlines = s.nlines;
  std::vector<std::int32_t> newpos(static_cast<std::size_t>(old_nlines), -1);
  std::int32_t live_indexed = 0, live_added = 0, removed = 0;
  {
    FileAppender out(db2, s.dataoffset);
    std::int64_t copied = 0;
    bool ok = ForEachRecord(db, errors, 0, s.total_records(), [&](std::int64_t n, std::string_view record) {
      if (n % 100 == 0) UpdateWriteLock(db.locktable);
      if (record.back() != ' ' || deleted_bits.RecordSelected(n)) {
        ++removed;
        return;
      }
      if (n < old_nlines) newpos[static_cast<std::size_t>(n)] = live_indexed++;
      else ++live_added;
      out.Append(record.data(), record.size());
      ++copied;
    });
    if (!ok) return Fail(db, returndata, errors.errmsg);
    if (!out.Flush()) return Fail(db, returndata, Fmt("Cant write new db file, record %ld", static_cast<long>(copied)));
  }
  bool has_group = false;
  for (const DbField& f : s.fields) has_group = has_group || f.group();
  bool with_index = db.dbfiles.have_index && !has_group;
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
  if (!write_counters()) return Fail(db, returndata, "error(9) writing to db file");
  if (with_index) {
    std::vector<std::int32_t> soffsets(static_cast<std::size_t>(s.nfld()), 0);
    for (int fi = 0; fi < s.nfld(); ++fi) soffsets[static_cast<std::size_t>(fi)] = s.fields[static_cast<std::size_t>(fi)].soffset;
    bool damaged = false;
    if (RemapSections(db, errors, id2, newpos, old_nlines, &soffsets, &damaged)) {
      std::string words;
      for (std::int32_t o : soffsets) PutInt32(words, o);
      if (!db2.WriteAt(s.SoffsetOffset(0), words.data(), words.size())) return Fail(db, returndata, "error(9.1) writing to db file");
      const std::string bitmap(static_cast<std::size_t>(4 * BitBuffLongs(nlines)), '\0');
      if (!id2.WriteAt(id2.Size(), bitmap.data(), bitmap.size())) return Fail(db, returndata, "error(3.4b) writing to idx file");
    } else if (damaged) {
      // An index that names records it does not have is no index: every record is unindexed.
      with_index = false;
      naddedlines += nlines;
      nlines = 0;
      if (!write_counters()) return Fail(db, returndata, "error(9) writing to db file");
    } else {
      return Fail(db, returndata, errors.errmsg);
    }
  }
  CloseDatabase(db);
  db2.Close();
  id2.Close();
  if (!with_index) RemoveFile(names.id2);
  if (!ExchangeFiles(errors, names, old_index_file, with_index)) return Fail(db, returndata, errors.errmsg);
  if (has_group) ResetWordIndexes(files, s, dbname);
  DataPutIndex(returndata, 0, 0, "TRUE");
  DataPutIndex(returndata, 1, 0, std::to_string(removed));
  DataPutIndex(returndata, 0, 1, "OK");
  return 0;
}
