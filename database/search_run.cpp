/*
 * Runs a query over one database and turns its hits into rows, a file, loaded variables, a
 * selection to copy, deletes, filled fields or distinct values. do_search opens the files, lets
 * the query mark hits in a bit set with one bit per record, and passes that set to the step for
 * the mode. Records below nlines are indexed and have a bit in the delete bitmap; those from there
 * up to total_records() were added later and carry their own mark. Further inputs come from
 * searchinputs, which the caller sets beforehand. Deletes and fills run under an undo log opened
 * before their first write.
 */
#include "database/search_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "database/database.h"
#include "database/db_frame.h"
#include "database/db_locks.h"
#include "database/db_open.h"
#include "database/db_state.h"
#include "database/delimited_fields.h"
#include "database/index_entries.h"
#include "database/key_values.h"
#include "database/query.h"
#include "database/record_navigation.h"
#include "database/record_writes.h"
#include "database/term_search.h"
#include "database/undo_log.h"
#include "files/path_resolver.h"
#include "platform/files.h"

namespace {

constexpr RetireFailures kFillFailures{"error(9d1) writing to db file", "error re-opening IDX for write", " (2)"};
// Up to this many hits may be looked up one byte at a time in the delete bitmap.
constexpr std::size_t kFewHits = 8;
// One byte answers for eight records, so this span covers 32,768 of them.
constexpr std::int64_t kSpanBytes = 4096;  // a span of the delete bitmap one read takes at once
// The refusal in OutputColumns spells this number out in its text, so the two must change
// together.
constexpr std::size_t kMaxListedFields = 500;

// The delete bitmap of the open index, when it can be read.
struct DeleteBitmap {
  // While this is false the bits mean nothing, and IsDeletedBitmap reads the record itself
  // instead.
  bool present = false;
  RecordBitSet bits;
  // Only the bytes that can answer for the hits; the others stay clear and are never asked. A
  // few hits far apart read the byte of each rather than every byte between them.
  void ReadFor(Database& db, const RecordBitSet& hits) {
    const std::int64_t first = hits.NextSelected(0);
    // The end is held to nlines because added records have no bit in the index.
    const std::int64_t end = std::min<std::int64_t>(hits.SelectedEnd(), db.dbstate.nlines);
    // No indexed hit: the records answer for themselves.
    if (!db.dbfiles.have_index || first >= end) return;
    const std::int64_t offset = DeleteBitmapOffset(db.dbstate);
    bits.Resize(db.dbstate.nlines);
    std::vector<std::int64_t> few;
    // The loop may collect a ninth hit, which is how the test below learns that there are too many
    // for single reads.
    for (std::int64_t n = first; n < end && few.size() <= kFewHits; n = hits.NextSelected(n + 1)) few.push_back(n);
    // Hits at 10 and 100000 lie about 12,500 bytes apart, so two one-byte reads replace one long
    // one. Hits close together take the single read further down, however few they are.
    if (few.size() <= kFewHits && (end - first) / 8 >= kSpanBytes) {
      present = offset >= 0;
      for (std::int64_t n : few) {
        char byte = 0;
        // One failed read turns present off for good, so a half-read bitmap is never consulted.
        // Record 19 is bit 3 of byte 2.
        present = present && db.dbfiles.IFIDX.ReadAt(offset + n / 8, &byte, 1);
        if (present && ((static_cast<unsigned char>(byte) >> (n % 8)) & 1)) bits.SelectRecord(n);
      }
      return;
    }
    // The file's bytes go straight into the bit set's storage, so both must keep record n at bit n
    // % 8 of byte n / 8.
    std::string& bytes = bits.bytes();
    const std::int64_t from = first / 8;
    // The start is rounded down and the end up to whole bytes: hits from 19 with an end of 42 read
    // bytes 2 to 5, which cover records 16 to 47.
    const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), (end + 7) / 8);
    present =
        offset >= 0 && db.dbfiles.IFIDX.ReadAt(offset + from, bytes.data() + from, static_cast<std::size_t>(to - from));
  }
};

// 1 deleted, 0 live, -1 on a read failure: the bitmap decides for indexed records.
int IsDeletedBitmap(Database& db, Errors& errors, std::int64_t recnum, std::string* filebuff,
                    const DeleteBitmap& bitmap) {
  // With nothing deleted there is no read at all, so callers cannot count on filebuff holding the
  // record afterwards.
  if (db.dbstate.ndeletedlines < 1) return 0;
  // The bitmap was read only where the hits needed it, so recnum must be one of the hits given to
  // ReadFor. For any other record a clear bit proves nothing.
  if (recnum < db.dbstate.nlines && bitmap.present) return bitmap.bits.RecordSelected(recnum) ? 1 : 0;
  if (!ReadRecord(db, recnum, filebuff)) {
    ErrmsgPrintf(errors, "Error reading record %ld", static_cast<long>(recnum));
    return -1;
  }
  return RecordIsDeleted(*filebuff) ? 1 : 0;
}

// The columns of the output: the listed fields, or every field.
bool OutputColumns(Database& db, Errors& errors, std::vector<int>* columns) {
  columns->clear();
  const std::string& list = db.searchinputs.output_fieldlist;
  if (list.empty()) {
    for (int f = 0; f < db.dbstate.nfld(); ++f) columns->push_back(f);
    return true;
  }
  for (const std::string& name : SplitNameList(list)) {
    const int f = db.dbstate.FindField(name);
    if (f < 0) {
      ErrmsgPrintf(errors, "Field name %s not found in db file.", name.c_str());
      return false;
    }
    // Tested before the push, so 500 names pass and the next one is refused.
    if (columns->size() >= kMaxListedFields) {
      SetErrmsg(errors, "List of field names > 500");
      return false;
    }
    columns->push_back(f);
  }
  // Only an empty list text means every field. A text that splits into no names is an error.
  if (columns->empty()) {
    SetErrmsg(errors, "List of field names is empty");
    return false;
  }
  return true;
}

// Walks the records in file or sort order, counts hits from 1 and outputs those from first to
// last. A first of -1 means an empty window. Output goes to the variables when loaded is given,
// else to the result file if one is named, else to the table.
bool SearchOutput(const DbContext& cx, Data* returndata, const RecordBitSet& hits, long first, long last, long* rows,
                  long* columns, std::string_view sortfield, std::string_view descending, bool* loaded) {
  std::vector<int> fields;
  if (!loaded && !OutputColumns(cx.db, cx.errors, &fields)) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  *columns = 1;
  *rows = first < 0 ? 1 : last - first + 1;
  // The hit rows are sized at once, not grown a column at a time; no hit leaves one empty cell.
  // Hits written to a file leave the table TRUE alone.
  if (!loaded && cx.db.searchinputs.resultfile.empty())
    DataSetRowsAndCols(returndata, first < 0 ? 1 : static_cast<int>(std::max<std::size_t>(fields.size(), 1)),
                       static_cast<int>(*rows));
  // The pointer closes the file on every way out, including the failures in the middle of the
  // loop.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
  if (!loaded && !cx.db.searchinputs.resultfile.empty()) {
    const std::string name = constructfilename(cx.settings, cx.files, cx.db.searchinputs.resultfile, 1);
    // An empty name from constructfilename is treated like a failed open.
    file.reset(name.empty() ? nullptr : std::fopen(name.c_str(), "wb"));
    if (!file) return FailClosing(cx.db, cx.errors, Fmt("error opening output file %s", name.c_str()));
  }
  // The visiting order: a sort field's index section, or the records in file order.
  int sort = -1;
  if (!sortfield.empty()) {
    const std::string upper = GetUpperString(sortfield);
    sort = cx.db.dbstate.FindField(upper);
    if (sort < 0) return FailClosing(cx.db, cx.errors, Fmt("Sort Field Is Not In DB: %s", upper.c_str()));
    // A field of the schema without an index has no order to visit.
    if (!cx.db.dbstate.fields[static_cast<std::size_t>(sort)].searchable())
      return FailClosing(
          cx.db, cx.errors,
          Fmt("Field %s is not searchable.", cx.db.dbstate.fields[static_cast<std::size_t>(sort)].name.c_str()));
    // A group field has no section of keys to visit.
    if (cx.db.dbstate.fields[static_cast<std::size_t>(sort)].group())
      return FailClosing(cx.db, cx.errors, "Cannot sort by GRP Field");
    // Must come before the getrec calls in the loop, which read the entries of the selected
    // section.
    SelectSection(cx.db, sort);
  }
  // Affects sorted output only; without a sort field the records come in file order whatever was
  // asked.
  const bool down = descending == "Y" || descending == "y";
  // The index section has entries for indexed records only. do_search refuses a sort while added
  // records exist, so the walk misses none.
  const std::int64_t total = sort >= 0 ? cx.db.dbstate.nlines : cx.db.dbstate.total_records();
  long hit = 0;
  int row = 0;
  std::string record;
  for (std::int64_t k = 0; first > 0 && k < total && hit < last; ++k) {
    if (sort < 0) {
      // Jumps straight to the next hit, and the loop's own increment then steps past it.
      k = hits.NextSelected(k);
      if (k >= total || k >= hits.records()) break;
    }
    std::int64_t position = k;
    if (sort >= 0) {
      // Descending order reads the section from its end: with 5 entries, k = 0 reads entry 4.
      if (!getrec(cx.db, cx.errors, down ? total - 1 - k : k)) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
      position = EntryPosition(cx.db.dbstate.fields[static_cast<std::size_t>(sort)], cx.db.dbfiles.sortbuffer.data());
    }
    if (!hits.RecordSelected(position)) continue;
    // Hits ahead of the window are counted without reading their records.
    ++hit;
    if (hit < first) continue;
    if (loaded) {
      if (load_rec_vars(cx.vars, cx.db, cx.db.dbstate.RecordOffset(position), &record) != 0)
        return FailClosing(cx.db, cx.errors, Fmt("Error printing record %ld", static_cast<long>(position)));
      *loaded = true;
      break;
    }
    if (!ReadRecord(cx.db, position, &record))
      return FailClosing(cx.db, cx.errors, Fmt("Error printing record %ld", static_cast<long>(position)));
    if (file) {
      std::string line;
      // A group field is written as empty text, so that the columns after it keep their places.
      for (std::size_t c = 0; c < fields.size(); ++c)
        AppendDelimitedField(line,
                             cx.db.dbstate.fields[static_cast<std::size_t>(fields[c])].group()
                                 ? ""
                                 : FieldText(cx.db.dbstate, record, fields[c]),
                             static_cast<int>(c), ',', '"', '^', c + 1 == fields.size());
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size())
        return FailClosing(cx.db, cx.errors, "Write to export file failed");
    } else {
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const DbField& f = cx.db.dbstate.fields[static_cast<std::size_t>(fields[c])];
        DataPutIndex(returndata, static_cast<int>(c), row,
                     f.group() ? "" : FieldText(cx.db.dbstate, record, fields[c]));
      }
    }
    ++row;
  }
  if (loaded) return true;
  *columns = static_cast<long>(std::max<std::size_t>(fields.size(), 1));
  if (file) {
    DataSet(returndata, "TRUE");
    return true;
  }
  return true;
}

// Marks the hits as deleted, all or none. The caller has already dropped records deleted earlier,
// so numresults is the number newly marked.
bool DeleteHits(const DbContext& cx, std::string_view dbname, Data* returndata, const RecordBitSet& hits,
                long numresults) {
  std::vector<std::int64_t> marks;
  for (std::int64_t n = hits.NextSelected(0); n < cx.db.dbstate.total_records() && n < hits.records();
       n = hits.NextSelected(n + 1))
    marks.push_back(n);
  UndoLog undo;
  if (!JournalRecordWrites(cx.db, cx.settings, cx.files, dbname, undo))
    return FailClosing(cx.db, cx.errors, kJournalOpenFailure);
  // The zero says that no new copies were added; FillHits passes the number of its copies here.
  if (!RetireRecords(cx.db, cx.settings, cx.errors, undo, marks, 0, kDeleteFailures)) {
    undo.Undo();
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  }
  if (!undo.Commit()) return FailClosing(cx.db, cx.errors, kJournalRemoveFailure);
  DataSetRowsAndCols(returndata, 1, 2);
  DataPutIndex(returndata, 0, 0, "TRUE");
  DataPutIndex(returndata, 1, 0, std::to_string(numresults));
  DataPutIndex(returndata, 0, 1, "OK");
  return true;
}

// Writes the value into the field of each live hit. Where the field feeds an index, indexed
// records are rewritten as added copies and the old ones retired; all other hits are changed in
// place.
bool FillHits(const DbContext& cx, std::string_view dbname, Data* returndata, const RecordBitSet& selection,
              const DeleteBitmap& bitmap) {
  DatabaseState& s = cx.db.dbstate;
  int field = -1;
  // The scan begins at field 1, so naming field 0 ends in "Field Not Found".
  for (int f = 1; f < s.nfld(); ++f)
    if (EqualsIgnoreCase(s.fields[static_cast<std::size_t>(f)].name, cx.db.searchinputs.uniquefieldname)) field = f;
  if (field < 0) return FailClosing(cx.db, cx.errors, "Field Not Found");
  const DbField& f = s.fields[static_cast<std::size_t>(field)];
  const std::string& value = cx.db.searchinputs.setfieldval;
  if (value.size() > static_cast<std::size_t>(f.leng))
    return FailClosing(cx.db, cx.errors, "Fill value is too long for field");
  std::string bytes = value;
  // Padding to the full width overwrites all of the old value: "AB" in a field of 10 becomes AB
  // and eight spaces.
  bytes.resize(static_cast<std::size_t>(f.leng), ' ');
  std::int32_t cents = 0;
  // An amount that cannot be turned into cents for a searchable dollar field is refused here,
  // before there is any write to take back.
  if (f.type == kFieldDOL && f.searchable() && !DollarCents(bytes, &cents))
    return FailClosing(cx.db, cx.errors, kDollarTooLarge);
  long count = 0;
  std::string record;
  // Deleted records are left as they were and not counted.
  auto deletion = [&](std::int64_t n) { return IsDeletedBitmap(cx.db, cx.errors, n, &record, bitmap); };
  // A refused fill takes back every write, and a killed one the next lock: the records are
  // filled all or none.
  UndoLog undo;
  if (!JournalRecordWrites(cx.db, cx.settings, cx.files, dbname, undo))
    return FailClosing(cx.db, cx.errors, kJournalOpenFailure);
  auto refuse = [&](const std::string& message) {
    undo.Undo();
    return FailClosing(cx.db, cx.errors, message);
  };
  // Taken before RetireRecords counts the new copies, so the second loop ends at the records that
  // existed when the fill began.
  const std::int64_t added_end = s.total_records();
  const bool indexed_field =
      !f.group() && (f.searchable() || FeedsWordIndex(cx.settings, cx.files, cx.db.dbstate, dbname, field));
  // A field whose keys or words are indexed: an indexed record keyed anew moves to the added
  // records, so the index never holds a stale key. The new copies go past the counted records,
  // where they are none until RetireRecords counts them with the old copies' deletes.
  if (indexed_field) {
    std::vector<std::int64_t> moved;
    for (std::int64_t n = selection.NextSelected(0); n < s.nlines; n = selection.NextSelected(n + 1)) {
      int deleted = deletion(n);
      if (deleted < 0) return refuse(cx.errors.errmsg);
      if (deleted) continue;
      // The record is read here even after the deletion test, since that test may have answered
      // from the bitmap alone.
      if (!ReadRecord(cx.db, n, &record)) return refuse(Fmt("Seek failed on fill record %ld", static_cast<long>(n)));
      record.replace(static_cast<std::size_t>(f.offset), bytes.size(), bytes);
      const std::int64_t copies = static_cast<std::int64_t>(moved.size());
      // With added_end at 120, the third copy goes to record 122. A plain write is enough, as no
      // counted record lies there to be restored.
      if (!s.RoomFor(copies + 1) ||
          !cx.db.dbfiles.IFDB.WriteAt(s.RecordOffset(added_end + copies), record.data(), record.size()))
        return refuse(Fmt("Error writing fill record %ld", static_cast<long>(n)));
      moved.push_back(n);
      // A long fill renews its write lock every kRefreshRecords records; count runs on through
      // both loops.
      if (++count % kRefreshRecords == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
    }
    if (!RetireRecords(cx.db, cx.settings, cx.errors, undo, moved, static_cast<std::int32_t>(moved.size()),
                       kFillFailures))
      return refuse(cx.errors.errmsg);
  }
  // With 100 indexed and 20 added records, an indexed field has had 0 to 99 handled above and
  // leaves 100 to 119 for this loop. Any other field starts at 0.
  const std::int64_t from = indexed_field ? s.nlines : 0;
  for (std::int64_t n = selection.NextSelected(from); n < added_end; n = selection.NextSelected(n + 1)) {
    int deleted = deletion(n);
    if (deleted < 0) return refuse(cx.errors.errmsg);
    if (deleted) continue;
    // Writes only the field's own bytes, and through the undo log, so that refuse can put the old
    // ones back.
    if (!undo.Write(cx.db.dbfiles.IFDB, s.RecordOffset(n) + f.offset, bytes))
      return refuse(Fmt("Error writing fill record %ld", static_cast<long>(n)));
    if (++count % kRefreshRecords == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
  }
  if (!undo.Commit()) return FailClosing(cx.db, cx.errors, kJournalRemoveFailure);
  DataSetRowsAndCols(returndata, 1, 2);
  DataPutIndex(returndata, 0, 0, "TRUE");
  DataPutIndex(returndata, 1, 0, std::to_string(count));
  DataPutIndex(returndata, 0, 1, "OK");
  return true;
}

// Distinct values of a field among the hits, compared without regard to case: the value met
// last comes first. Equal keys next to each other in the index section count once.
bool UniqueHits(Database& db, Errors& errors, Data* returndata, RecordBitSet& hits, long* numresults) {
  DatabaseState& s = db.dbstate;
  const int field = s.FindFieldIgnoringCase(db.searchinputs.uniquefieldname);
  if (field < 0) return FailClosing(db, errors, "Field Not Found");
  const DbField& f = s.fields[static_cast<std::size_t>(field)];
  if (!f.searchable() || f.group()) return FailClosing(db, errors, Fmt("Field %s is not searchable.", f.name.c_str()));
  // This pass only saves record reads by dropping hits whose key repeats. Without an index the
  // pass below finds the distinct values alone.
  if (db.dbfiles.have_index && s.nlines > 0) {
    SelectSection(db, field);
    std::string previous;
    for (std::int64_t k = 0; k < s.nlines; ++k) {
      if (!getrec(db, errors, k)) return FailClosing(db, errors, errors.errmsg);
      const std::int32_t position = EntryPosition(f, db.dbfiles.sortbuffer.data());
      if (!hits.RecordSelected(position)) continue;
      // Entries that are not hits were skipped above, so the comparison is with the last hit kept,
      // even when other entries lie between.
      if (!previous.empty() && CompareIndexKeys(f, previous.data(), db.dbfiles.sortbuffer.data()) == 0) {
        hits.UnSelectRecord(position);
        continue;
      }
      // Copied because the next getrec reuses sortbuffer.
      previous = db.dbfiles.sortbuffer;
    }
  }
  std::unordered_set<std::string> seen;
  std::vector<std::string> values;
  std::string record;
  for (std::int64_t n = hits.NextSelected(0); n < s.total_records() && n < hits.records();
       n = hits.NextSelected(n + 1)) {
    if (!ReadRecord(db, n, &record))
      return FailClosing(db, errors, Fmt("Error reading unique record %ld", static_cast<long>(n)));
    std::string text = FieldText(db.dbstate, record, field);
    // The upper-cased text decides what is new, but the first spelling met is kept: Smith followed
    // by SMITH gives one value, Smith.
    if (seen.insert(GetUpperString(text)).second) values.push_back(std::move(text));
  }
  *numresults = static_cast<long>(values.size());
  DataSetRowsAndCols(returndata, 1, std::max<int>(1, static_cast<int>(values.size())));
  // Values met in the order A, B, C fill the rows as C, B, A. With no values, the one row made
  // above stays empty.
  for (std::size_t r = 0; r < values.size(); ++r)
    DataPutIndex(returndata, 0, static_cast<int>(r), values[values.size() - 1 - r]);
  return true;
}

}  // namespace

// Opens the database, evaluates the query, drops deleted hits, works out the window and runs the
// step for the mode. All result numbers are set before the first return, so a failed call still
// leaves them defined.
bool do_search(const DbContext& cx, std::string_view ibuff, std::string_view dbname, Data* returndata, long rstart,
               long rmax, long* rows, long* columns, long* numresults, long* firstresult, long* lastresult,
               int deleteinstead, std::string_view sortfield, std::string_view descending, bool* loaded) {
  *rows = *columns = *numresults = 0;
  *firstresult = *lastresult = -1;
  if (loaded) *loaded = false;
  const bool writing = deleteinstead == kDeleteMode || deleteinstead == kFillMode;
  const RandomAccessFile::Mode mode = writing ? RandomAccessFile::kUpdate : RandomAccessFile::kRead;
  if (!OpenDatabase(cx, dbname, mode, "error opening input file %s.db")) return false;
  // The result is not tested here: a database may be searched without its index, and have_index
  // tells the later steps which case holds.
  OpenIndex(cx.db, cx.settings, cx.files, dbname, mode);
  DatabaseState& s = cx.db.dbstate;
  // The part of the bitmap the hits need, after the query, and none when no record is deleted.
  DeleteBitmap bitmap;
  if (!sortfield.empty() && s.naddedlines > 0)
    return FailClosing(cx.db, cx.errors, "A database with unindexed records cannot return values in sorted order");
  // An empty database is answered without evaluating the query. Only the unique mode treats it as
  // an error.
  if (s.total_records() == 0) {
    if (deleteinstead == kUniqueMode) return FailClosing(cx.db, cx.errors, "empty database");
    DataSetRowsAndCols(returndata, 1, 2);
    if (deleteinstead == kDeleteMode) {
      DataPutIndex(returndata, 0, 0, "TRUE");
      DataPutIndex(returndata, 1, 0, "0");
      DataPutIndex(returndata, 0, 1, "OK");
    } else if (deleteinstead == kFillMode) {
      DbSetTrue(returndata);
    } else {
      DataSetRowsAndCols(returndata, 1, 1);
      *rows = *columns = loaded ? 0 : 1;
      // Emptied so that the copy does not pick up the selection of an earlier run.
      if (cx.db.searchinputs.amcopying) cx.db.searchinputs.copybitbuff.Resize(0);
    }
    CloseDatabase(cx.db);
    return true;
  }
  RecordBitSet hits;
  if (!EvaluateQuery(cx, ibuff, dbname, deleteinstead == kDeleteMode, &hits))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  // Has to follow the query, because the hits decide which bytes of the bitmap are read.
  if (s.ndeletedlines > 0) bitmap.ReadFor(cx.db, hits);
  if (cx.db.searchinputs.amcopying) {
    // The selection is passed on as the query left it; deleted records have not been taken out at
    // this point.
    cx.db.searchinputs.copybitbuff = hits;
    *numresults = 1;
    CloseDatabase(cx.db);
    return true;
  }
  // Fill leaves before the loop below because FillHits tests each hit for deletion itself.
  if (deleteinstead == kFillMode) {
    const bool ok = FillHits(cx, dbname, returndata, hits, bitmap);
    CloseDatabase(cx.db);
    return ok;
  }
  std::string record;
  long count = 0;
  for (std::int64_t n = hits.NextSelected(0); n < s.total_records() && n < hits.records();
       n = hits.NextSelected(n + 1)) {
    int deleted = IsDeletedBitmap(cx.db, cx.errors, n, &record, bitmap);
    if (deleted < 0) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
    // Clearing the current bit does not disturb the loop, which looks on from n + 1.
    if (deleted) hits.UnSelectRecord(n);
    else ++count;
  }
  *numresults = count;
  // 0 and 0, a negative start or a reversed pair such as 20 to 10 all mean the widest window, 1 to
  // 100000. A start of 0 with an end of 10 passes this test and becomes 1 to 10 below.
  if (rstart > rmax || rstart < 0 || (rstart == 0 && rmax == 0)) {
    rstart = 1;
    rmax = kMaxWindow;
  }
  if (rstart < 1) rstart = 1;
  // A window that is too wide keeps its start: 5 to 200000 becomes 5 to 100004.
  if (rmax - rstart + 1 > kMaxWindow) rmax = rstart + kMaxWindow - 1;
  // With 57 hits, a window of 51 to 60 gives 51 to 57. A start past the last hit leaves both ends
  // at -1.
  if (rstart <= count) {
    *firstresult = rstart;
    *lastresult = std::min<long>(rmax, count);
  }
  bool ok = true;
  if (deleteinstead == kDeleteMode) {
    // With nothing to delete the answer is written directly and no journal is opened.
    if (count == 0) {
      DataSetRowsAndCols(returndata, 1, 2);
      DataPutIndex(returndata, 0, 0, "TRUE");
      DataPutIndex(returndata, 1, 0, "0");
      DataPutIndex(returndata, 0, 1, "OK");
    } else {
      ok = DeleteHits(cx, dbname, returndata, hits, count);
    }
  } else if (deleteinstead == kSearchMode) {
    ok = SearchOutput(cx, returndata, hits, *firstresult, *lastresult, rows, columns, sortfield, descending, loaded);
  } else {
    // Replaces the hit count in numresults with the number of distinct values.
    if (!UniqueHits(cx.db, cx.errors, returndata, hits, numresults)) return false;
  }
  CloseDatabase(cx.db);
  return ok;
}
