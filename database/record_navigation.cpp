/*
 * Finds one live record, by its number or by its place in record-number order, and hands its
 * fields to the page's variables. Indexed records are found through the sorted RECORD section, and
 * records added since are scanned one by one in the data file. Each search yields its own best
 * candidate, and the better of the two is loaded. The section must be selected before the index is
 * walked, and the database is closed on success and on failure alike.
 */
#include "database/record_navigation.h"

#include <optional>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "database/database.h"
#include "database/key_values.h"
#include "database/le_fields.h"
#include "database/record_writes.h"
#include "database/term_search.h"

namespace {

// A record's number with its position, which counts records and not bytes; RecordOffset turns it
// into a byte offset.
struct Candidate {
  std::int64_t number = 0;
  std::int64_t position = -1;
};

enum class Walk { kUp, kDown };

// From entry k of the RECORD section, the first live record walking that way; nullopt for none.
// False on a read failure (message in errors).
bool WalkIndex(Database& db, Errors& errors, std::int64_t k, Walk walk, std::optional<Candidate>* found) {
  std::string record;
  // The bounds test also covers a start outside the section: LAST with nlines 0 passes -1 and
  // reads nothing.
  for (; k >= 0 && k < db.dbstate.nlines; k += walk == Walk::kUp ? 1 : -1) {
    if (!getrec(db, errors, k)) {
      SetErrmsg(errors, "Error Loading Record");
      return false;
    }
    // An index entry here is two 32-bit integers, the record number and then the position.
    Candidate c{LoadInt32(db.dbfiles.sortbuffer.data()), LoadInt32(db.dbfiles.sortbuffer.data() + 4)};
    bool deleted = false;
    if (!IsDeleted(db, errors, c.position, &record, &deleted)) return false;
    if (!deleted) {
      *found = c;
      return true;
    }
  }
  // Running off either end is no failure: the caller sees true with found still empty.
  return true;
}

// The live added record whose number is best by `better` among those `eligible`.
template <typename Eligible, typename Better>
bool ScanAdded(Database& db, Errors& errors, Eligible eligible, Better better, std::optional<Candidate>* found) {
  std::string record;
  // Added records stand after the indexed ones in no promised number order, so all are read: with
  // nlines 100 and 103 records in total, positions 100 to 102.
  for (std::int64_t n = db.dbstate.nlines; n < db.dbstate.total_records(); ++n) {
    if (!ReadRecord(db, n, &record)) {
      ErrmsgPrintf(errors, "Error reading record %ld", static_cast<long>(n));
      return false;
    }
    // The status byte is enough here, since deletes set bitmap bits only for positions below
    // nlines.
    if (RecordIsDeleted(record)) continue;
    Candidate c{IntegerKey(FieldText(db.dbstate, record, 0)), n};
    if (!eligible(c.number)) continue;
    if (!*found || better(c.number, (*found)->number)) *found = c;
  }
  return true;
}

}  // namespace

int load_rec_vars(Variables& vars, Database& db, std::int64_t recoffset, std::string* recordbuff) {
  recordbuff->resize(static_cast<std::size_t>(db.dbstate.recordlength));
  // The read comes before any variable is set, so a failure leaves the variables untouched.
  if (!db.dbfiles.IFDB.ReadAt(recoffset, recordbuff->data(), recordbuff->size())) return -1;
  Data* table = db.dbstate.global_fromnet ? DataCreateText() : nullptr;
  // Counted apart from f so that skipped group fields leave no gap: a field, a group and a field
  // fill columns 0 and 1.
  int col = 0;
  for (int f = 0; f < db.dbstate.nfld(); ++f) {
    const DbField& field = db.dbstate.fields[static_cast<std::size_t>(f)];
    if (field.group()) continue;
    const std::string text = FieldText(db.dbstate, *recordbuff, f);
    if (table) {
      DataPutIndex(table, col, 0, field.name);
      DataPutIndex(table, col, 1, text);
      ++col;
    } else {
      PutData(vars, field.name, DataCreateString(text));
    }
  }
  if (table) PutData(vars, "DBRESULTS", table);
  return 0;
}

bool do_getrec(const DbContext& cx, std::string_view dbname, std::string_view recordnumber,
               std::string_view whichflag) {
  const std::string flag = GetUpperString(whichflag);
  // FIRST and LAST need no number; the others are refused before the database is opened.
  if ((flag == "CURR" || flag == "PREV" || flag == "NEXT") && recordnumber.empty())
    return FailClosing(cx.db, cx.errors, "Empty Record Number");
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening input file %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kRead);
  if (cx.db.dbstate.DBVersion == 1) return FailClosing(cx.db, cx.errors, "Command not valid for Version 1 DB");
  if (cx.db.dbstate.total_records() == 0) return FailClosing(cx.db, cx.errors, "Record not found. Database empty.");
  const std::int64_t n = IntegerKey(recordnumber);
  std::int64_t position = -1;
  if (flag == "CURR") {
    if (!FindLiveRecord(cx.db, cx.errors, recordnumber, &position))
      return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  } else if (flag == "FIRST" || flag == "LAST" || flag == "NEXT" || flag == "PREV") {
    // getrec and the two searches are given no field, so they depend on this choice of the RECORD
    // section.
    SelectSection(cx.db, 0);
    std::optional<Candidate> indexed, added;
    bool ok = true;
    const bool up = flag == "FIRST" || flag == "NEXT";
    if (flag == "FIRST") ok = WalkIndex(cx.db, cx.errors, 0, Walk::kUp, &indexed);
    else if (flag == "LAST") ok = WalkIndex(cx.db, cx.errors, cx.db.dbstate.nlines - 1, Walk::kDown, &indexed);
    else if (cx.db.dbstate.nlines > 0) {
      std::int64_t start = 0;
      if (!(flag == "NEXT" ? isearchgt(cx.db, cx.errors, static_cast<std::int32_t>(n), &start)
                           : isearchlt(cx.db, cx.errors, static_cast<std::int32_t>(n), &start)))
        return FailClosing(cx.db, cx.errors, "Error Loading Record");
      ok = WalkIndex(cx.db, cx.errors, start, up ? Walk::kUp : Walk::kDown, &indexed);
    }
    if (!ok) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
    // For NEXT from 7 with added records 5, 12 and 9, 5 is dropped and 9 beats 12; an indexed 8
    // would then beat the 9.
    auto eligible = [&](std::int64_t number) {
      if (flag == "FIRST") return number < cx.db.dbstate.NextRecord;
      if (flag == "NEXT") return number > n;
      if (flag == "PREV") return number < n;
      return true;
    };
    auto better = [&](std::int64_t a, std::int64_t b) { return up ? a < b : a > b; };
    if (!ScanAdded(cx.db, cx.errors, eligible, better, &added)) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
    // An added record wins a tie: it is the newer copy.
    if (indexed && (!added || better(indexed->number, added->number))) position = indexed->position;
    else if (added) position = added->position;
  } else {
    return FailClosing(cx.db, cx.errors, "Flag Not CURR, FIRST, LAST, NEXT, or PREV");
  }
  // Still -1 when CURR matched no live record or when neither the index nor the scan gave a
  // candidate.
  if (position < 0) return FailClosing(cx.db, cx.errors, "Record not found");
  std::string record;
  if (load_rec_vars(cx.vars, cx.db, cx.db.dbstate.RecordOffset(position), &record) != 0)
    return FailClosing(cx.db, cx.errors, "Error Loading Record");
  CloseDatabase(cx.db);
  return true;
}
