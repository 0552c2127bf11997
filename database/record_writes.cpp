#include "database/record_writes.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <utility>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "database/database.h"
#include "database/db_header.h"
#include "database/db_journal.h"
#include "database/db_locks.h"
#include "database/delimited_fields.h"
#include "database/key_values.h"
#include "database/le_fields.h"
#include "database/term_search.h"
#include "database/undo_log.h"

namespace {

std::string FirstCellOfVariable(Variables& vars, const std::string& name) {
  Data* value = GetData(vars, name);
  std::string text = value && value->type == DATA_TEXT ? value->first() : "ERROR";
  DataFreeIfNecessary(value);
  return text;
}

// What a field stores for a missing value.
std::string DefaultValue(unsigned char type) {
  if (type == kFieldDAT) return "00:00";
  if (type == kFieldSTR) return "";
  return "0";
}

}  // namespace

void PutFieldBytes(std::string& record, const DbField& f, std::string_view value) {
  const auto at = static_cast<std::size_t>(f.offset), width = static_cast<std::size_t>(f.leng);
  const std::size_t n = std::min(value.size(), width);
  char* field = record.data() + at;
  std::copy_n(value.data(), n, field);
  std::fill_n(field + n, width - n, ' ');
}

std::string AppendCounterBytes(const DatabaseState& s) {
  const std::int32_t words[] = {s.NextRecord, s.nlines, s.naddedlines, s.nfld(), s.ndeletedlines};
  const std::size_t first = s.DBVersion == 2 ? 0 : 1;  // the next record number: version 2 only
  std::string counters(4 * (std::size(words) - first), '\0');
  for (std::size_t i = first; i < std::size(words); ++i) StoreInt32(counters.data() + 4 * (i - first), words[i]);
  return counters;
}

bool WriteAppendCounters(const DatabaseState& s, RandomAccessFile& file, UndoLog& undo, std::string before) {
  return undo.Write(file, AppendCountersOffset(s), AppendCounterBytes(s), std::move(before));
}

int parse_fieldlist(Variables& vars, std::string_view fieldlist, std::vector<fl_struct>* new_fieldlist) {
  new_fieldlist->clear();
  for (const std::string& name : SplitNameList(fieldlist)) {
    fl_struct item;
    item.name = name;
    item.val = FirstCellOfVariable(vars, item.name);
    new_fieldlist->insert(new_fieldlist->begin(), item);
  }
  return 0;
}

std::string PackFieldList(const std::vector<fl_struct>& fieldlist) {
  std::string packed;
  for (auto it = fieldlist.rbegin(); it != fieldlist.rend(); ++it) {
    packed += it->name;
    packed += '\0';
    packed += it->val;
    packed += '\0';
  }
  return packed;
}

namespace {

// The positions of the live records whose RECORD equals the number text, in file order; false
// when the search failed (message in errors). The database is open. Only an edit or fill cut off part
// way leaves more than one: the last is the newest.
bool FindLiveCopies(Database& db, Errors& errors, std::string_view recordnumber, std::vector<std::int64_t>* copies) {
  copies->clear();
  RecordBitSet bits(db.dbstate.total_records());
  if (!isearch(db, errors, 0, "=", IntegerKey(recordnumber), bits)) return false;
  std::string record;
  for (std::int64_t n = bits.NextSelected(0); n < bits.records(); n = bits.NextSelected(n + 1)) {
    if (!ReadRecord(db, n, &record)) {
      ErrmsgPrintf(errors, "Error reading record %ld", static_cast<long>(n));
      return false;
    }
    bool deleted = RecordIsDeleted(record);
    if (!deleted && !DeleteBitSet(db, errors, n, &deleted)) return false;
    if (!deleted) copies->push_back(n);
  }
  return true;
}

}  // namespace

bool FindLiveRecord(Database& db, Errors& errors, std::string_view recordnumber, std::int64_t* position) {
  std::vector<std::int64_t> copies;
  if (!FindLiveCopies(db, errors, recordnumber, &copies)) return false;
  *position = copies.empty() ? -1 : copies.back();
  return true;
}

namespace {

// The bytes of a record to write: the fields from their variables (or the listed ones over the
// old record `prev_recbuff`), RECORD the old number or the next one. Nothing is written; false
// with the database closed when a value cannot be stored.
bool BuildRecord(Variables& vars, Database& db, Errors& errors, std::int32_t oldrecnum,
                 const std::vector<fl_struct>* fieldlist, const std::string* prev_recbuff, std::string* record,
                 std::string* number) {
  DatabaseState& s = db.dbstate;
  *record = prev_recbuff && prev_recbuff->size() == static_cast<std::size_t>(s.recordlength)
                ? *prev_recbuff
                : std::string(static_cast<std::size_t>(s.recordlength), ' ');
  record->back() = ' ';
  for (const DbField& f : s.fields) {
    if (f.group()) continue;
    std::string value;
    bool listed = !fieldlist;
    if (fieldlist) {
      for (const auto& item : *fieldlist)
        if (item.name == f.name) {
          value = item.val;
          listed = true;
          break;
        }
    } else {
      value = FirstCellOfVariable(vars, f.name);
    }
    if (!listed) {
      if (prev_recbuff) continue;
      value = "ERROR";
    }
    if (value == "ERROR") value = DefaultValue(f.type);
    PutFieldBytes(*record, f, value);
    // An amount the index cannot key would stop every later index build: refuse it now.
    std::int32_t cents = 0;
    if (f.type == kFieldDOL && f.searchable() &&
        !DollarCents(record->substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.leng)), &cents))
      return FailClosing(db, errors, kDollarTooLarge);
  }
  number->clear();
  if (s.DBVersion == 2) {
    std::int64_t value = oldrecnum > 0 ? oldrecnum : s.NextRecord;
    *number = std::to_string(value);
    if (number->size() > static_cast<std::size_t>(s.fields[0].leng) ||
        value >= std::numeric_limits<std::int32_t>::max())
      return FailClosing(db, errors,
                         Fmt("Record Number too high (> %d digits). Time to re-create DB.", s.fields[0].leng));
    PutFieldBytes(*record, s.fields[0], *number);
    if (oldrecnum <= 0) ++s.NextRecord;
  }
  return true;
}

// Opens the database for a change of the live record of that number: the positions of its live
// copies (the last is the record) and the record's bytes; false with the database closed when
// it cannot be had.
bool OpenLiveRecord(const DbContext& cx, std::string_view dbname, std::string_view recordnumber,
                    std::vector<std::int64_t>* copies, std::string* record) {
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening input file %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kUpdate);
  if (cx.db.dbstate.DBVersion == 1) return FailClosing(cx.db, cx.errors, "Command not valid for Version 1 DB");
  if (cx.db.dbstate.total_records() == 0) return FailClosing(cx.db, cx.errors, "Record not found. Database empty.");
  if (!FindLiveCopies(cx.db, cx.errors, recordnumber, copies)) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  if (copies->empty()) return FailClosing(cx.db, cx.errors, "Record not found");
  const std::int64_t n = copies->back();
  if (!ReadRecord(cx.db, n, record))
    return FailClosing(cx.db, cx.errors, Fmt("Error reading record %ld", static_cast<long>(n)));
  return true;
}

// The marks of RetireRecords. A search tests indexed records by the bitmap, so a bit that
// cannot be set fails the whole. Empty, or the message of the failure.
std::string MarkDeleted(Database& db, const Settings& settings, UndoLog& undo,
                        const std::vector<std::int64_t>& positions, const RetireFailures& failures) {
  const DatabaseState& s = db.dbstate;
  if (db.dbfiles.have_index &&
      std::any_of(positions.begin(), positions.end(), [&](std::int64_t n) { return n < s.nlines; })) {
    const std::int64_t at = DeleteBitmapOffset(db.dbstate);
    RecordBitSet before;
    if (at < 0 || !ReadDeleteBits(db, &before)) return std::string(failures.bitmap);
    RecordBitSet bits = before;
    for (std::int64_t n : positions)
      if (n < s.nlines) bits.SelectRecord(n);
    if (!undo.Write(db.dbfiles.IFIDX, at, bits.bytes(), before.bytes())) return std::string(failures.bitmap);
  }
  std::size_t marked = 0;
  for (std::int64_t n : positions) {
    if (marked++ % kRefreshRecords == 0) UpdateWriteLock(settings, db.locktable);
    if (!undo.Write(db.dbfiles.IFDB, s.RecordOffset(n) + s.recordlength - 1, "X", " "))
      return "Error deleting record " + std::to_string(n) + std::string(failures.marking);
  }
  return "";
}

}  // namespace

bool RetireRecords(Database& db, const Settings& settings, Errors& errors, UndoLog& undo,
                   const std::vector<std::int64_t>& positions, std::int32_t appended, const RetireFailures& failures) {
  if (positions.empty() && appended == 0) return true;
  DatabaseState& s = db.dbstate;
  const std::string before = AppendCounterBytes(s);
  s.naddedlines += appended;
  s.CountDeleted(static_cast<std::int64_t>(positions.size()));
  if (!undo.Write(db.dbfiles.IFDB, AppendCountersOffset(s), AppendCounterBytes(s), before)) {
    SetErrmsg(errors, failures.counting);
    return false;
  }
  std::string failure = MarkDeleted(db, settings, undo, positions, failures);
  if (failure.empty()) return true;
  SetErrmsg(errors, failure);
  return false;
}

void TakeBackAppend(const Settings& settings, Files& files, std::string_view dbname, UndoLog& undo) {
  undo.UndoLeavingLengths(JournalName(settings, files, dbname));
}

bool JournalRecordWrites(Database& db, const Settings& settings, Files& files, std::string_view dbname, UndoLog& undo) {
  assert(MayWriteDatabases(db.locktable));
  return undo.StartJournal(JournalName(settings, files, dbname), db.dbfiles.IFDB,
                           db.dbfiles.have_index ? &db.dbfiles.IFIDX : nullptr);
}

namespace {

constexpr RetireFailures kEditFailures{"error(9) writing to db file", "error re-writing IDX"};

// A refused write: what was written is taken back, the database closed.
bool Refuse(Database& db, Errors& errors, UndoLog& undo, std::string_view message) {
  undo.Undo();
  return FailClosing(db, errors, message);
}

// The writes done: the journal goes, then the database is closed.
bool Done(Database& db, Errors& errors, UndoLog& undo) {
  if (!undo.Commit()) return FailClosing(db, errors, kJournalRemoveFailure);
  CloseDatabase(db);
  return true;
}

}  // namespace

bool do_add_db(const DbContext& cx, std::string_view dbname, const std::vector<fl_struct>* fieldlist,
               std::string* number) {
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening DB: %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  DatabaseState& s = cx.db.dbstate;
  std::string record;
  std::string counters = AppendCounterBytes(s);
  if (!BuildRecord(cx.vars, cx.db, cx.errors, 0, fieldlist, nullptr, &record, number)) return false;
  // One record past the counted ones, then the counters in one write: a run killed on the way
  // leaves the old database or the new one without a journal.
  UndoLog undo;
  undo.KeepLength(cx.db.dbfiles.IFDB);
  auto refuse = [&](std::string_view message) {
    TakeBackAppend(cx.settings, cx.files, dbname, undo);
    return FailClosing(cx.db, cx.errors, message);
  };
  if (!s.RoomFor(1) || !cx.db.dbfiles.IFDB.WriteAt(s.RecordOffset(s.total_records()), record.data(), record.size()))
    return refuse("error(6) writing to db file");
  ++s.naddedlines;
  if (!WriteAppendCounters(s, cx.db.dbfiles.IFDB, undo, std::move(counters)))
    return refuse("error(9) writing to db file");
  CloseDatabase(cx.db);
  return true;
}

bool do_delete_db(const DbContext& cx, std::string_view dbname, std::string_view recordnumber) {
  std::vector<std::int64_t> copies;
  std::string record;
  if (!OpenLiveRecord(cx, dbname, recordnumber, &copies, &record)) return false;
  // Every live copy goes, so none that a cut-off edit left comes back.
  UndoLog undo;
  if (!JournalRecordWrites(cx.db, cx.settings, cx.files, dbname, undo))
    return FailClosing(cx.db, cx.errors, kJournalOpenFailure);
  if (!RetireRecords(cx.db, cx.settings, cx.errors, undo, copies, 0, kDeleteFailures))
    return Refuse(cx.db, cx.errors, undo, cx.errors.errmsg);
  return Done(cx.db, cx.errors, undo);
}

bool do_edit_db(const DbContext& cx, std::string_view dbname, std::string_view recordnumber,
                const std::vector<fl_struct>* fieldlist) {
  std::vector<std::int64_t> copies;
  std::string old, record, number;
  if (!OpenLiveRecord(cx, dbname, recordnumber, &copies, &old)) return false;
  DatabaseState& s = cx.db.dbstate;
  // The new bytes are made first: a value that cannot be stored leaves the record as it was.
  if (!BuildRecord(cx.vars, cx.db, cx.errors, IntegerKey(recordnumber), fieldlist, &old, &record, &number))
    return false;
  const std::int64_t n = copies.back();
  std::vector<std::int64_t> retired(copies.begin(), copies.end() - 1);  // what a cut-off edit left
  const bool indexed = n < s.nlines;
  UndoLog undo;
  if (!JournalRecordWrites(cx.db, cx.settings, cx.files, dbname, undo))
    return FailClosing(cx.db, cx.errors, kJournalOpenFailure);
  if (!indexed) {
    // An added record is in no index: it is rewritten where it stands, in one write.
    if (!RetireRecords(cx.db, cx.settings, cx.errors, undo, retired, 0, kEditFailures))
      return Refuse(cx.db, cx.errors, undo, cx.errors.errmsg);
    if (!undo.Write(cx.db.dbfiles.IFDB, s.RecordOffset(n), record, old))
      return Refuse(cx.db, cx.errors, undo, "error(6) writing to db file");
  } else {
    // An indexed one keeps its index entries with the old copy. The new copy is appended, then
    // counted with the old one's delete in one header write, then the old one is marked.
    if (!s.RoomFor(1) || !cx.db.dbfiles.IFDB.WriteAt(s.RecordOffset(s.total_records()), record.data(), record.size()))
      return Refuse(cx.db, cx.errors, undo, "error(6) writing to db file");
    retired.push_back(n);
    if (!RetireRecords(cx.db, cx.settings, cx.errors, undo, retired, 1, kEditFailures))
      return Refuse(cx.db, cx.errors, undo, cx.errors.errmsg);
  }
  return Done(cx.db, cx.errors, undo);
}

bool do_poke_db(const DbContext& cx, std::string_view dbname, std::string_view recordnumber,
                std::string_view changefield, std::string_view changeval, std::string_view compareval,
                std::string_view docompare) {
  auto fail = [&](std::string_view message) { return FailClosing(cx.db, cx.errors, message); };
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening DB: %s.db")) return false;
  DatabaseState& s = cx.db.dbstate;
  if (s.total_records() == 0) return fail("Record not found. Database empty.");
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kRead);
  const int field = s.FindFieldIgnoringCase(std::string(changefield));
  if (field < 0) return fail("Field not found");
  const DbField& f = s.fields[static_cast<std::size_t>(field)];
  if (f.group()) return fail("Group fields cannot be poked");
  // A group's member is searched through its words, which a poke would leave stale.
  if (f.searchable() || FeedsWordIndex(cx.settings, cx.files, cx.db.dbstate, dbname, field))
    return fail("Searchable fields cannot be poked");
  std::string value = changeval.empty() ? DefaultValue(f.type) : std::string(changeval);
  std::int64_t n = -1;
  if (!FindLiveRecord(cx.db, cx.errors, recordnumber, &n)) return fail(cx.errors.errmsg);
  if (n < 0) return fail("Record not found in database.");
  const std::int64_t at = s.RecordOffset(n) + f.offset;
  if (EqualsIgnoreCase(docompare, "Y")) {
    std::string current(static_cast<std::size_t>(f.leng), ' ');
    if (!cx.db.dbfiles.IFDB.ReadAt(at, current.data(), current.size())) return fail("error(6b) reading db file");
    current.erase(current.find_last_not_of(' ') + 1);
    if (!EqualsIgnoreCase(current, compareval)) return fail("compare value mismatch");
  }
  std::string bytes = value.substr(0, static_cast<std::size_t>(f.leng));
  bytes.resize(static_cast<std::size_t>(f.leng), ' ');
  if (!cx.db.dbfiles.IFDB.WriteAt(at, bytes.data(), bytes.size())) return fail("error(6) writing to db file");
  CloseDatabase(cx.db);
  return true;
}
