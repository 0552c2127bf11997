#include "database/db_exchange.h"

#include <algorithm>

#include "core/errors.h"
#include "database/db_header.h"
#include "database/db_journal.h"
#include "database/db_locks.h"
#include "database/db_state.h"
#include "database/le_fields.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "platform/random_access_file.h"

namespace {

// The group fields named by the header of the data file at `path`; none when it cannot be read.
void AddGroupsOf(Errors& errors, const std::string& path, std::vector<std::string>* groups) {
  RandomAccessFile file;
  DatabaseState s;
  if (!file.Open(path, RandomAccessFile::kRead) || read_db_header(s, errors, path, file) != 0) return;
  for (const std::string& g : GroupFieldNamesOf(s.fields))
    if (std::find(groups->begin(), groups->end(), g) == groups->end()) groups->push_back(g);
}

// After the new data file is in place: the new word sub-indexes and index follow it, then the
// second names of the old files go. False, with the exchange still marked, when a rename fails.
bool PlaceNewFiles(const ExchangeFiles& n) {
  if (!PlaceNewIndex(n)) return false;
  RemoveFile(n.tdx);
  RemoveFile(n.tdb);
  return true;
}

// An index exchange's mark: the offset of the header bytes (int32), then the bytes.
constexpr std::size_t kMarkOffsetBytes = 4;

// Finishes an index exchange from its mark: the header the new files go with, the files in
// place, the mark gone. A mark that cannot be read or a header write that fails leaves it for
// the next lock.
void FinishIndexExchange(const ExchangeFiles& n) {
  std::string mark;
  if (!ReadWholeFile(n.tdx, mark)) return;
  if (IsRegularFile(n.id2)) {
    if (mark.size() <= kMarkOffsetBytes) return;
    RandomAccessFile db;
    if (!db.Open(n.db, RandomAccessFile::kUpdate) ||
        !db.WriteAt(LoadInt32(mark.data()), mark.data() + kMarkOffsetBytes, mark.size() - kMarkOffsetBytes))
      return;
    if (!PlaceNewIndex(n)) return;
  }
  RemoveFile(n.tdx);
}

}  // namespace

bool PlaceNewIndex(const ExchangeFiles& n) {
  bool placed = true;
  for (const auto& [built, place] : n.words)
    if (IsRegularFile(built) && !RenameReplace(built, place)) placed = false;
  // The index only with every word sub-index it goes with.
  return placed && (!IsRegularFile(n.id2) || RenameReplace(n.id2, n.idx));
}

bool MarkIndexExchange(const ExchangeFiles& n, std::int64_t offset, std::string_view header) {
  std::string mark;
  PutInt32(mark, static_cast<std::int32_t>(offset));
  mark += header;
  return !n.tdx.empty() && WriteFileReplacing(n.tdx, mark);
}

ExchangeFiles ExchangeFilesOf(const DbPhysicalName& name, const std::vector<std::string>& groups) {
  ExchangeFiles n{name("db"), name("db2"), name("idx"), name("id2"), name("tdb"), name("tdx"), {}};
  for (const std::string& g : groups) n.words.emplace_back(name("-" + g + ".id2"), name("-" + g + ".idx"));
  return n;
}

ExchangeFiles ExchangeFilesOf(const Settings& settings, Files& files, std::string_view dbname,
                              const std::vector<std::string>& groups, int kud_access_type) {
  return ExchangeFilesOf(
      [&](std::string_view ext) { return DbFileName(settings, files, dbname, ext, kud_access_type); }, groups);
}

void RemoveNewFiles(const ExchangeFiles& n) {
  for (const auto& word : n.words) RemoveFile(word.first);
  RemoveFile(n.id2);
  RemoveFile(n.db2);
}

bool ExchangeDatabase(Errors& errors, const ExchangeFiles& n, bool new_index) {
  if (!new_index) RemoveFile(n.id2);
  RemoveFile(n.tdb);
  RemoveFile(n.tdx);
  auto give_up = [&](const char* message) {
    RemoveNewFiles(n);
    SetErrmsg(errors, message);
    return false;
  };
  if (!IsRegularFile(n.db)) {
    // A new database appears whole with its data file, the last one put in place; what a
    // refusal leaves of it goes, being no database's.
    auto remove_placed = [&](const char* message) {
      RemoveFile(n.idx);
      for (const auto& word : n.words) RemoveFile(word.second);
      return give_up(message);
    };
    RemoveFile(n.idx);
    for (const auto& [built, place] : n.words)
      if (IsRegularFile(built) && !RenameReplace(built, place)) return remove_placed("error renaming new idx file");
    if (new_index && !RenameReplace(n.id2, n.idx)) return remove_placed("error renaming new idx file");
    if (!RenameReplace(n.db2, n.db)) return remove_placed("error renaming new db file");
    return true;
  }
  // The old files keep second names while the exchange runs: their presence marks it.
  if (!LinkOrCopy(n.db, n.tdb)) return give_up("error renaming old db file");
  if (IsRegularFile(n.idx) && !(LinkOrCopy(n.idx, n.tdx) && RemoveFile(n.idx))) {
    RemoveFile(n.tdx);
    RemoveFile(n.tdb);
    return give_up("error renaming old idx file");
  }
  if (!RenameReplace(n.db2, n.db)) {
    if (IsRegularFile(n.tdx)) RenameReplace(n.tdx, n.idx);
    RemoveFile(n.tdb);
    return give_up("error renaming new db file");
  }
  // The new database is in place: what a refused rename leaves of the exchange is finished by
  // the next lock, before anyone reads or writes it.
  PlaceNewFiles(n);
  return true;
}

namespace {

// What a writer that died may have left, found by one resolution of the database's name: an
// exchange under way or left part done (a second name of an old file, or an index exchange's
// mark), and a journal.
struct LeftWork {
  bool exchange = false;
  bool journal = false;
};

LeftWork FindLeftWork(const Settings& settings, Files& files, std::string_view dbname) {
  const std::vector<std::string> found = ExistingDbFileNames(settings, files, dbname, {"tdb", "tdx", "jnl"}, kKudRead);
  return {!found[0].empty() || !found[1].empty(), !found[2].empty()};
}

// Finishes or rolls back an exchange that a writer which died left part done (the caller found
// it marked); the caller holds the database's write lock.
void RecoverExchange(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                     int kud_access_type) {
  ExchangeFiles n = ExchangeFilesOf(settings, files, dbname, {}, kud_access_type);
  std::vector<std::string> groups;
  if (!IsRegularFile(n.tdb)) {
    AddGroupsOf(errors, n.db, &groups);
    FinishIndexExchange(ExchangeFilesOf(settings, files, dbname, groups, kud_access_type));
    return;
  }
  if (IsRegularFile(n.db2)) {
    // Killed before its new data file was in place: the old files come back, the new ones go.
    // Second names are given, not moved, so that the mark stays until the end.
    if (!IsRegularFile(n.db)) LinkOrCopy(n.tdb, n.db);
    if (!IsRegularFile(n.idx) && IsRegularFile(n.tdx)) LinkOrCopy(n.tdx, n.idx);
    AddGroupsOf(errors, n.db2, &groups);
    AddGroupsOf(errors, n.db, &groups);
    n = ExchangeFilesOf(settings, files, dbname, groups, kud_access_type);
    // The new data file last: while it is there, a recovery killed part way starts again.
    RemoveNewFiles(n);
    RemoveFile(n.tdx);
    RemoveFile(n.tdb);
  } else {
    AddGroupsOf(errors, n.db, &groups);
    PlaceNewFiles(ExchangeFilesOf(settings, files, dbname, groups, kud_access_type));
  }
}

}  // namespace

int LockForWriting(Variables& vars, const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                   std::string_view dbname, DbLockHandle* lock) {
  if (db_write_lock(vars, settings, files, locktable, errors, dbname, lock) != 0) return -1;
  const LeftWork left = FindLeftWork(settings, files, dbname);
  if (left.exchange) RecoverExchange(settings, files, errors, dbname, kKudWrite);
  if (left.journal) RecoverJournal(settings, files, dbname, kKudWrite);
  return 0;
}

int LockForReading(Variables& vars, const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                   std::string_view dbname) {
  if (const LeftWork left = FindLeftWork(settings, files, dbname); left.exchange || left.journal) {
    DbLockHandle lock = 0;
    if (db_write_lock(vars, settings, files, locktable, errors, dbname, &lock) != 0) return -1;
    // Under the lock, what is left is what the last writer left.
    const LeftWork locked = FindLeftWork(settings, files, dbname);
    // The reader's own access to the names: it only puts the database's files back in order.
    if (locked.exchange) RecoverExchange(settings, files, errors, dbname, kKudRead);
    if (locked.journal) RecoverJournal(settings, files, dbname, kKudRead);
    db_write_unlock(settings, files, locktable, errors, &lock, dbname);
  }
  return db_read_lock(vars, settings, files, locktable, errors, dbname);
}
