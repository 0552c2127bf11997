// A whole database replaced by new files written beside it (DBPURGE, DBSORT's target, DBCREATE,
// DBCOPY, DBMOVE), and the exchange that a killed writer left part done put right by the next.
//
// The new files are <db>.db2, <db>.id2, <db>-<FIELD>.id2 and a new schema <db>.cf2, made after
// the new data file and removed before it. The exchange gives the old data
// file the second name <db>.tdb (and the index <db>.tdx), removes <db>.idx, renames <db>.db2
// over <db>.db, then the new word sub-indexes and index into place, and removes the second
// names; the schema goes into place after the data file, then the target's files the new
// database lacks (a copy or move's) go. <db>.db is there at every moment, and the index beside it is
// either the one that describes it or none. While <db>.tdb exists an exchange is under way: with <db>.db2 still there
// it has not reached the new data file and is rolled back, otherwise it is finished.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/db_locks.h"

struct Errors;
struct Files;
struct Settings;
struct Variables;

struct ExchangeFiles {
  std::string db, db2, idx, id2, tdb, tdx;
  std::vector<std::pair<std::string, std::string>> words;  // new word sub-index, its place
  std::string jnl;
  std::string cf2, conf;  // new schema, its place
  // The target's files that the new database lacks (DBCOPY, DBMOVE: a schema or word sub-index
  // the source has not): they go once the new data file is in place, before the old one's second
  // name, so that an exchange finished by the next lock removes them too (GoneMarkText).
  std::vector<std::string> gone;
};

// The physical name of a database file from its extension as DbFileName takes it.
using DbPhysicalName = std::function<std::string(std::string_view ext)>;
ExchangeFiles ExchangeFilesOf(const DbPhysicalName& name, const std::vector<std::string>& groups);
// The names of the database as the script gives it, resolved for that access.
ExchangeFiles ExchangeFilesOf(const Settings& settings, Files& files, std::string_view dbname,
                              const std::vector<std::string>& groups, int kud_access_type);

// Adds the group fields named by the header of the data file at `path`: none when there is no
// such file, or its header is short or damaged (a rebuild stopped as it began). False when the
// file could not be opened or read: the word sub-indexes that go with it are unknown.
bool AddGroupsOf(Errors& errors, const std::string& path, std::vector<std::string>* groups);

// Puts the new files in place, the index only when `new_index` (else the database is left
// without one). False with the message in `errors` before the new data file is in place: the
// old files are as they were and the new ones gone. Once it is in place, true: what could not
// be renamed is left to the next lock (LockForWriting, LockForReading).
bool ExchangeDatabase(Errors& errors, const ExchangeFiles& names, bool new_index);
// Removes the new files of an exchange that will not take place; false when one stays.
bool RemoveNewFiles(const ExchangeFiles& names);

// While it lives the new files are being written beside the database under a mark, a journal
// with nothing to put back: a run killed meanwhile leaves it, and the next lock removes the new
// files with it. A move's mark holds the move (MoveMarkText).
class RebuildMark {
 public:
  explicit RebuildMark(const std::string& jnl, std::string_view text = {});
  RebuildMark(const RebuildMark&) = delete;
  RebuildMark& operator=(const RebuildMark&) = delete;
  ~RebuildMark();
  bool IsSet() const { return !path_.empty(); }
  // What is left to do is the next lock's: the mark stays.
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// A whole database moved onto another name (DBMOVE) under a mark beside each, holding this
// text: the source's data file, the target's, then every file of the source in the order they
// go, its mark last. The target's new data file is a copy of the source's; once the exchange has
// put it in place (the target's data file holds the source's bytes, or the source's is gone),
// the move is done and the source's files go, also when the next lock of either name finds the
// marks; the target's mark stays until then, so that nothing changes the target before. Until
// the copy is in place that lock takes the move back. Once the source's own mark is gone, what
// has the source's name was made since, and the target's mark leaves it alone.
// The names are kept relative to the folder of the mark at `mark`, which reads them back so.
std::string MoveMarkText(const std::string& mark, const std::string& source_db, const std::string& target_db,
                         const std::vector<std::string>& source_files);
// The front of the mark of a copy or move onto a database, naming the target's files the new
// database lacks (ExchangeFiles::gone); empty when there are none. `existing`: the target has a
// data file, and the exchange that finishes under its old data file's second name removes them;
// otherwise the target's data file is there only once the exchange put it in place, and the
// next lock that finds it beside the mark removes them. Kept relative as a move's names are;
// a move's text follows.
std::string GoneMarkText(const std::string& mark, const std::vector<std::string>& gone, bool existing);
// Removes the source's files once the move is done; true too when it is not (nothing to do).
// False while one stays, or a look could not tell. `text` is the mark's at `mark` (past a
// GoneMarkText front, when it has one).
bool FinishMove(const std::string& mark, std::string_view text);

// A new index (DBINDEX) is exchanged for the old one beside the same data file: the new index
// and word sub-indexes are written whole beside the old ones, then <db>.tdx is made holding the
// header bytes that describe them (`header` at `offset`); from then on the exchange is finished
// by the next lock if a writer dies. The writer writes the header, puts the new files in place
// (PlaceNewIndex) and removes <db>.tdx. <db>.tdx without <db>.tdb marks such an exchange.
bool MarkIndexExchange(const ExchangeFiles& names, std::int64_t offset, std::string_view header);
// The new word sub-indexes, then the new index, in place; false when a rename is refused.
bool PlaceNewIndex(const ExchangeFiles& names);

// The database's write lock, as db_write_lock takes it, with an exchange that a writer which died
// left part done finished or rolled back under it, and a journal it left put back. False with
// the lock's message in `errors` and no lock held; false too while what a writer left cannot be
// put right, or a look for it could not tell whether it is there ("Database needs recovery"):
// the next lock tries again. Costs three look-ups when
// there is nothing to put right, under names a run resolves once (outside a sandbox).
bool LockForWriting(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname, DbLockHandle* lock);
// The read lock, as db_read_lock takes it, after such an exchange is put right under the write
// lock. False with the lock's message in `errors` (or the refusal of a failed recovery).
bool LockForReading(const Settings& settings, Files& files, DbLockTable& locktable, Errors& errors,
                    std::string_view dbname);
