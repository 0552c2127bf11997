#include "database/db_exchange.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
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

// A look at one of the files a recovery puts in order: false when it could not tell whether
// the file is there (the recovery cannot go on), else *present says.
bool Look(const std::string& path, bool* present) {
  const Presence found = FilePresence(path);
  *present = found == Presence::kFile;
  return found != Presence::kUnknown;
}

// After the new data file is in place: the new word sub-indexes and index follow it, then the
// second names of the old files go. False, with the exchange still marked, when a rename fails.
bool PlaceNewFiles(const ExchangeFiles& n) {
  bool schema = false;
  if (!PlaceNewIndex(n) || !Look(n.cf2, &schema) || (schema && !RenameReplace(n.cf2, n.conf))) return false;
  for (const std::string& path : n.gone)
    if (!RemoveFile(path)) return false;
  return RemoveFile(n.tdx) && RemoveFile(n.tdb);
}

// An index exchange's mark: the offset of the header bytes (int32), then the bytes.
constexpr std::size_t kMarkOffsetBytes = 4;

// Finishes an index exchange from its mark: the header the new files go with, the files in
// place, the mark gone. A mark that cannot be read or a header write that fails leaves it for
// the next lock: false.
bool FinishIndexExchange(const ExchangeFiles& n) {
  std::string mark;
  bool built = false;
  if (!ReadWholeFile(n.tdx, mark) || !Look(n.id2, &built)) return false;
  if (built) {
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

bool AddGroupsOf(Errors& errors, const std::string& path, std::vector<std::string>* groups) {
  RandomAccessFile file;
  DatabaseState s;
  if (!file.Open(path, RandomAccessFile::kRead)) return PresenceAfterFailure(errno) == Presence::kNone;
  bool unread = false;
  if (!read_db_header(s, errors, path, file, 0, &unread)) return !unread;
  for (const std::string& g : GroupFieldNamesOf(s.fields))
    if (std::find(groups->begin(), groups->end(), g) == groups->end()) groups->push_back(g);
  return true;
}

bool PlaceNewIndex(const ExchangeFiles& n) {
  bool placed = true, there = false;
  for (const auto& [built, place] : n.words)
    if (!Look(built, &there) || (there && !RenameReplace(built, place))) placed = false;
  // The index only with every word sub-index it goes with.
  return placed && Look(n.id2, &there) && (!there || RenameReplace(n.id2, n.idx));
}

bool MarkIndexExchange(const ExchangeFiles& n, std::int64_t offset, std::string_view header) {
  std::string mark;
  PutInt32(mark, static_cast<std::int32_t>(offset));
  mark += header;
  return !n.tdx.empty() && WriteFileReplacing(n.tdx, mark);
}

ExchangeFiles ExchangeFilesOf(const DbPhysicalName& name, const std::vector<std::string>& groups) {
  ExchangeFiles n{name("db"), name("db2"), name("idx"), name("id2"),  name("tdb"), name("tdx"),
                  {},         name("jnl"), name("cf2"), name("conf"), {}};
  for (const std::string& g : groups) n.words.emplace_back(name("-" + g + ".id2"), name("-" + g + ".idx"));
  return n;
}

RebuildMark::RebuildMark(const std::string& jnl, std::string_view text) {
  // Without a mark a run killed leaves its new files to the next rebuild.
  if (!jnl.empty() && WriteNewFile(jnl, text) == NewFileResult::kWritten) path_ = jnl;
}

RebuildMark::~RebuildMark() {
  if (!path_.empty()) RemoveFile(path_);
}

ExchangeFiles ExchangeFilesOf(const Settings& settings, Files& files, std::string_view dbname,
                              const std::vector<std::string>& groups, int kud_access_type) {
  return ExchangeFilesOf(
      [&](std::string_view ext) { return DbFileName(settings, files, dbname, ext, kud_access_type); }, groups);
}

bool RemoveNewFiles(const ExchangeFiles& n) {
  // The schema first: with the new data file gone, a new schema left would be one put in place.
  bool removed = RemoveFile(n.cf2);
  for (const auto& word : n.words) removed = RemoveFile(word.first) && removed;
  removed = RemoveFile(n.id2) && removed;
  // The new data file last, and only after the rest: while it is there, its groups are known.
  return removed && RemoveFile(n.db2);
}

namespace {

constexpr std::string_view kMoveMagic = "KMOV";
// A GoneMarkText front: the magic, 'E' or 'N' (the target had a data file or not), the names,
// each ended by a NUL, then one NUL more.
constexpr std::string_view kGoneMagic = "KGON";

// The names of a mark's text (NUL apart) kept relative to the folder of the mark at `mark`, so
// that a copy of the folder made while the mark is pending acts on its own files, never on the
// original's.
std::string RelativeNames(const std::string& mark, const std::vector<std::string>& names) {
  const std::filesystem::path folder = std::filesystem::path(mark).parent_path();
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) text.append(1, '\0');
    const std::filesystem::path relative = std::filesystem::path(names[k]).lexically_relative(folder);
    text.append(relative.empty() ? names[k] : relative.string());
  }
  return text;
}

// The names RelativeNames kept, read back below the mark's folder.
std::vector<std::string> NamesBelow(const std::string& mark, std::string_view text) {
  std::vector<std::string> names;
  const std::filesystem::path folder = std::filesystem::path(mark).parent_path();
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    // An absolute name (a mark written before names were kept so) stands as it is.
    names.push_back((folder / std::string(text.substr(0, end))).lexically_normal().string());
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return names;
}

// A mark's text in its two parts: the target's files a copy or move removes (with whether the
// target had a data file), and the move's text after them.
struct MarkParts {
  std::vector<std::string> gone;
  bool existing = false;
  std::string_view move;
};

MarkParts PartsOf(const std::string& mark, std::string_view text) {
  MarkParts parts{{}, false, text};
  if (!text.starts_with(kGoneMagic) || text.size() <= kGoneMagic.size()) return parts;
  parts.existing = text[kGoneMagic.size()] == 'E';
  text.remove_prefix(kGoneMagic.size() + 1);
  const std::size_t end = text.find(std::string_view("\0\0", 2));
  parts.gone = NamesBelow(mark, text.substr(0, end));
  parts.move = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  return parts;
}

// The names a move's mark at `mark` holds: the source's data file, the target's, then the
// source's files.
std::vector<std::string> MoveNames(const std::string& mark, std::string_view text) {
  text = PartsOf(mark, text).move;
  if (!text.starts_with(kMoveMagic)) return {};
  return NamesBelow(mark, text.substr(kMoveMagic.size()));
}

}  // namespace

std::string GoneMarkText(const std::string& mark, const std::vector<std::string>& gone, bool existing) {
  if (gone.empty()) return {};
  std::string text(kGoneMagic);
  text.append(1, existing ? 'E' : 'N');
  text.append(RelativeNames(mark, gone));
  return text.append(2, '\0');
}

std::string MoveMarkText(const std::string& mark, const std::string& source_db, const std::string& target_db,
                         const std::vector<std::string>& source_files) {
  std::vector<std::string> all{source_db, target_db};
  all.insert(all.end(), source_files.begin(), source_files.end());
  return std::string(kMoveMagic).append(RelativeNames(mark, all));
}

bool FinishMove(const std::string& mark, std::string_view text) {
  const std::vector<std::string> names = MoveNames(mark, text);
  if (names.size() < 2) return true;
  // The source's mark goes last of its files: once it is gone the source's side is done, and
  // whatever has its name now was made since, by no part of the move.
  bool marked = names.size() < 3;
  if (!marked && !Look(names.back(), &marked)) return false;
  if (!marked) return true;
  bool source = false, same = false;
  if (!Look(names[0], &source) || (source && !LookSameBytes(names[0], names[1], &same))) return false;
  // Not yet in place under the target's name: the move is taken back.
  if (source && !same) return true;
  for (std::size_t k = 2; k < names.size(); ++k)
    if (!RemoveFile(names[k])) return false;
  return true;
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
    // The schema follows, and what the new database lacks goes; what stays is put in order by
    // the next lock (the mark is there).
    bool schema = false;
    if (Look(n.cf2, &schema) && schema) RenameReplace(n.cf2, n.conf);
    for (const std::string& path : n.gone) RemoveFile(path);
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
  bool unknown = false;  // a look could not tell: nothing may be read or written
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
  const std::optional<std::vector<std::string>> found =
      ExistingDbFileNames(settings, files, dbname, {"tdb", "tdx", "jnl"}, kKudRead);
  if (!found) return {.unknown = true};
  return {!(*found)[0].empty() || !(*found)[1].empty(), !(*found)[2].empty()};
}

// Finishes or rolls back an exchange that a writer which died left part done (the caller found
// it marked); the caller holds the database's write lock. False while the exchange is still
// marked: its files are half exchanged.
bool RecoverExchange(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                     int kud_access_type) {
  ExchangeFiles n = ExchangeFilesOf(settings, files, dbname, {}, kud_access_type);
  std::vector<std::string> groups;
  bool old_data = false, new_data = false;
  if (!Look(n.tdb, &old_data)) return false;
  if (!old_data)
    return AddGroupsOf(errors, n.db, &groups) &&
           FinishIndexExchange(ExchangeFilesOf(settings, files, dbname, groups, kud_access_type));
  if (!Look(n.db2, &new_data)) return false;
  if (!new_data) {
    // The new data file is in place: what the copy or move's mark says the target lacks goes too.
    std::string mark;
    if (!ReadWholeFile(n.jnl, mark) && PresenceAfterFailure(errno) != Presence::kNone) return false;
    if (!AddGroupsOf(errors, n.db, &groups)) return false;
    ExchangeFiles finished = ExchangeFilesOf(settings, files, dbname, groups, kud_access_type);
    if (const MarkParts parts = PartsOf(n.jnl, mark); parts.existing) finished.gone = parts.gone;
    return PlaceNewFiles(finished);
  }
  // Killed before its new data file was in place: the old files come back, the new ones go.
  // Second names are given, not moved, so that the mark stays until the end.
  bool data = false, index = false, old_index = false;
  if (!Look(n.db, &data) || (!data && !LinkOrCopy(n.tdb, n.db))) return false;
  if (!Look(n.idx, &index) || !Look(n.tdx, &old_index) || (!index && old_index && !LinkOrCopy(n.tdx, n.idx)))
    return false;
  if (!AddGroupsOf(errors, n.db2, &groups) || !AddGroupsOf(errors, n.db, &groups)) return false;
  n = ExchangeFilesOf(settings, files, dbname, groups, kud_access_type);
  // The new data file last: while it is there, a recovery killed part way starts again.
  return RemoveNewFiles(n) && RemoveFile(n.tdx) && RemoveFile(n.tdb);
}

// A journal a writer left: the new files of a rebuild killed while it wrote them go (with their
// temporaries), then the old bytes of a record write are put back (the caller found the
// journal). False while it stays.
bool RecoverLeftWrite(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                      int kud_access_type) {
  ExchangeFiles n = ExchangeFilesOf(settings, files, dbname, {}, kud_access_type);
  // A move's mark: done, the source goes first.
  std::string mark;
  if (!ReadWholeFile(n.jnl, mark)) return PresenceAfterFailure(errno) == Presence::kNone;
  if (!FinishMove(n.jnl, mark)) return false;
  std::vector<std::string> groups;
  if (!AddGroupsOf(errors, n.db2, &groups) || !AddGroupsOf(errors, n.db, &groups)) return false;
  n = ExchangeFilesOf(settings, files, dbname, groups, kud_access_type);
  // A new schema follows a new data file that is in place; it goes with one that is not.
  bool schema = false, new_data = false;
  if (!Look(n.cf2, &schema) || !Look(n.db2, &new_data)) return false;
  if (schema && !new_data && !RenameReplace(n.cf2, n.conf)) return false;
  std::vector<std::string> built{n.db2, n.id2, n.tdx, n.cf2};
  for (const auto& word : n.words) built.push_back(word.first);
  // A new database that never got its data file: what it placed is no database's.
  bool data = false;
  if (!Look(n.db, &data)) return false;
  if (!data) {
    built.push_back(n.idx);
    for (const auto& word : n.words) built.push_back(word.second);
  } else if (const MarkParts parts = PartsOf(n.jnl, mark); !parts.existing) {
    // A copy or move onto a name without a database: its data file is there only once put in
    // place, and what the mark says the new database lacks goes.
    for (const std::string& path : parts.gone)
      if (!RemoveFile(path)) return false;
  }
  for (const std::string& path : built)
    if (!path.empty() && !RemoveFile(TemporaryNameBeside(path))) return false;
  // The new data file last: while it is there, a recovery killed part way finds the groups.
  for (auto it = built.rbegin(); it != built.rend(); ++it)
    if (!it->empty() && !RemoveFile(*it)) return false;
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
  if (left.unknown || (left.exchange && !RecoverExchange(settings, files, errors, dbname, kKudWrite)) ||
      (left.journal && !RecoverLeftWrite(settings, files, errors, dbname, kKudWrite)))
    return NeedsRecovery(settings, files, locktable, errors, dbname, lock);
  return true;
}

bool LockForReading(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname) {
  if (const LeftWork left = FindLeftWork(settings, files, locktable, dbname);
      left.exchange || left.journal || left.unknown) {
    DbLockHandle lock = 0;
    if (!db_write_lock(settings, files, locktable, errors, dbname, &lock)) return false;
    // Under the lock, what is left is what the last writer left.
    const LeftWork locked = FindLeftWork(settings, files, locktable, dbname);
    // The reader's own access to the names: it only puts the database's files back in order.
    if (locked.unknown || (locked.exchange && !RecoverExchange(settings, files, errors, dbname, kKudRead)) ||
        (locked.journal && !RecoverLeftWrite(settings, files, errors, dbname, kKudRead)))
      return NeedsRecovery(settings, files, locktable, errors, dbname, &lock);
    db_write_unlock(settings, files, locktable, errors, &lock, dbname);
  }
  return db_read_lock(settings, files, locktable, errors, dbname);
}
