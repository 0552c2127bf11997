#include "database/db_exchange.h"

#include <algorithm>
#include <optional>

#include "core/errors.h"
#include "database/db_header.h"
#include "database/db_journal.h"
#include "database/db_locks.h"
#include "database/db_state.h"
#include "database/kept_files.h"
#include "database/le_fields.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "platform/random_access_file.h"

namespace {

// The group fields named by the header of the data file at `path`; none when it cannot be read.
void AddGroupsOf(Errors& errors, const std::string& path, std::vector<std::string>* groups) {
  RandomAccessFile file;
  DatabaseState s;
  if (!file.Open(path, RandomAccessFile::kRead) || !read_db_header(s, errors, path, file)) return;
  for (const std::string& g : GroupFieldNamesOf(s.fields))
    if (std::find(groups->begin(), groups->end(), g) == groups->end()) groups->push_back(g);
}

// After the new data file is in place: the new word sub-indexes and index follow it, then the
// second names of the old files go. False, with the exchange still marked, when a rename fails.
bool PlaceNewFiles(const ExchangeFiles& n) {
  if (!PlaceNewIndex(n)) return false;
  return RemoveFile(n.tdx) && RemoveFile(n.tdb);
}

// An index exchange's mark: the offset of the header bytes (int32), then the bytes.
constexpr std::size_t kMarkOffsetBytes = 4;

// Finishes an index exchange from its mark: the header the new files go with, the files in
// place, the mark gone. A mark that cannot be read or a header write that fails leaves it for
// the next lock: false.
bool FinishIndexExchange(const ExchangeFiles& n) {
  std::string mark;
  if (!ReadWholeFile(n.tdx, mark)) return false;
  if (IsRegularFile(n.id2)) {
    if (mark.size() <= kMarkOffsetBytes) return false;
    RandomAccessFile db;
    if (!db.Open(n.db, RandomAccessFile::kUpdate) ||
        !db.WriteAt(LoadInt32(mark.data()), mark.data() + kMarkOffsetBytes, mark.size() - kMarkOffsetBytes))
      return false;
    if (!PlaceNewIndex(n)) return false;
  }
  return RemoveFile(n.tdx);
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
  ExchangeFiles n{name("db"), name("db2"), name("idx"), name("id2"), name("tdb"), name("tdx"), {}, name("jnl")};
  for (const std::string& g : groups) n.words.emplace_back(name("-" + g + ".id2"), name("-" + g + ".idx"));
  return n;
}

RebuildMark::RebuildMark(const ExchangeFiles& names) {
  // Without a mark a run killed leaves its new files to the next rebuild.
  if (!names.jnl.empty() && WriteNewFile(names.jnl, "") == NewFileResult::kWritten) path_ = names.jnl;
}

RebuildMark::~RebuildMark() {
  if (!path_.empty()) RemoveFile(path_);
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
  RemoveFile(n.tdb);
  RemoveFile(n.tdx);
  auto give_up = [&](const char* message) {
    RemoveNewFiles(n);
    SetErrmsg(errors, message);
    return false;
  };
  // An index that stays beside a database that goes without one would be put in place with it.
  if (!new_index && IsRegularFile(n.id2) && !RemoveFile(n.id2)) return give_up("error renaming new idx file");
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

LeftWork FindLeftWork(const Settings& settings, Files& files, DbLockTable& locktable, std::string_view dbname) {
  // Each lock looks again (another process may have died since), under names kept from the
  // first look; what it finds there is resolved in full.
  if (const std::string key = KeptFileKey(settings, files, dbname); !key.empty()) {
    auto kept = locktable.left_work_names.find(key);
    if (kept == locktable.left_work_names.end()) {
      std::optional<std::vector<std::string>> names = ExistingFileProbes(settings, dbname, {".tdb", ".tdx", ".jnl"});
      if (names) {
        if (locktable.left_work_names.size() >= kMaxKeptFiles) locktable.left_work_names.clear();
        kept = locktable.left_work_names.emplace(key, std::move(*names)).first;
      }
    }
    if (kept != locktable.left_work_names.end() && NoFileAtProbes(files, kept->second)) return {};
  }
  const std::vector<std::string> found = ExistingDbFileNames(settings, files, dbname, {"tdb", "tdx", "jnl"}, kKudRead);
  return {!found[0].empty() || !found[1].empty(), !found[2].empty()};
}

// Finishes or rolls back an exchange that a writer which died left part done (the caller found
// it marked); the caller holds the database's write lock. False while the exchange is still
// marked: its files are half exchanged.
bool RecoverExchange(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                     int kud_access_type) {
  ExchangeFiles n = ExchangeFilesOf(settings, files, dbname, {}, kud_access_type);
  std::vector<std::string> groups;
  if (!IsRegularFile(n.tdb)) {
    AddGroupsOf(errors, n.db, &groups);
    return FinishIndexExchange(ExchangeFilesOf(settings, files, dbname, groups, kud_access_type));
  }
  if (!IsRegularFile(n.db2)) {
    AddGroupsOf(errors, n.db, &groups);
    return PlaceNewFiles(ExchangeFilesOf(settings, files, dbname, groups, kud_access_type));
  }
  // Killed before its new data file was in place: the old files come back, the new ones go.
  // Second names are given, not moved, so that the mark stays until the end.
  if (!IsRegularFile(n.db) && !LinkOrCopy(n.tdb, n.db)) return false;
  if (!IsRegularFile(n.idx) && IsRegularFile(n.tdx) && !LinkOrCopy(n.tdx, n.idx)) return false;
  AddGroupsOf(errors, n.db2, &groups);
  AddGroupsOf(errors, n.db, &groups);
  n = ExchangeFilesOf(settings, files, dbname, groups, kud_access_type);
  // The new data file last: while it is there, a recovery killed part way starts again.
  RemoveNewFiles(n);
  return !IsRegularFile(n.db2) && RemoveFile(n.tdx) && RemoveFile(n.tdb);
}

// A journal a writer left: the new files of a rebuild killed while it wrote them go (with their
// temporaries), then the old bytes of a record write are put back (the caller found the
// journal). False while it stays.
bool RecoverLeftWrite(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                      int kud_access_type) {
  ExchangeFiles n = ExchangeFilesOf(settings, files, dbname, {}, kud_access_type);
  std::vector<std::string> groups;
  AddGroupsOf(errors, n.db2, &groups);
  AddGroupsOf(errors, n.db, &groups);
  n = ExchangeFilesOf(settings, files, dbname, groups, kud_access_type);
  std::vector<std::string> built{n.db2, n.id2, n.tdx};
  for (const auto& word : n.words) built.push_back(word.first);
  // A new database that never got its data file: what it placed is no database's.
  if (!IsRegularFile(n.db)) {
    built.push_back(n.idx);
    for (const auto& word : n.words) built.push_back(word.second);
  }
  for (const std::string& path : built)
    if (!path.empty()) RemoveFile(TemporaryNameBeside(path));
  // The new data file last: while it is there, a recovery killed part way finds the groups.
  for (auto it = built.rbegin(); it != built.rend(); ++it)
    if (!it->empty()) RemoveFile(*it);
  return RecoverJournal(settings, files, dbname, kud_access_type);
}

// A recovery that failed leaves the database half written: the lock goes again, with the refusal.
bool NeedsRecovery(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                   std::string_view dbname, DbLockHandle* lock) {
  db_write_unlock(settings, files, locktable, errors, lock, dbname);
  SetErrmsg(errors, "Database needs recovery");
  return false;
}

}  // namespace

bool LockForWriting(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname, DbLockHandle* lock) {
  if (!db_write_lock(settings, files, locktable, errors, dbname, lock)) return false;
  const LeftWork left = FindLeftWork(settings, files, locktable, dbname);
  if ((left.exchange && !RecoverExchange(settings, files, errors, dbname, kKudWrite)) ||
      (left.journal && !RecoverLeftWrite(settings, files, errors, dbname, kKudWrite)))
    return NeedsRecovery(settings, files, locktable, errors, dbname, lock);
  return true;
}

bool LockForReading(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname) {
  if (const LeftWork left = FindLeftWork(settings, files, locktable, dbname); left.exchange || left.journal) {
    DbLockHandle lock = 0;
    if (!db_write_lock(settings, files, locktable, errors, dbname, &lock)) return false;
    // Under the lock, what is left is what the last writer left.
    const LeftWork locked = FindLeftWork(settings, files, locktable, dbname);
    // The reader's own access to the names: it only puts the database's files back in order.
    if ((locked.exchange && !RecoverExchange(settings, files, errors, dbname, kKudRead)) ||
        (locked.journal && !RecoverLeftWrite(settings, files, errors, dbname, kKudRead)))
      return NeedsRecovery(settings, files, locktable, errors, dbname, &lock);
    db_write_unlock(settings, files, locktable, errors, &lock, dbname);
  }
  return db_read_lock(settings, files, locktable, errors, dbname);
}
