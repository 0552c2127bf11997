/*
 * Appends the live records of one database to another, field by field, under new record numbers.
 * The input is opened first and its header, delete bits and data file are set aside, because
 * opening the output reloads the shared state. The field list is then matched against both
 * headers, and after that the records are read in chunks, rebuilt in the output's layout and
 * appended. The counters are written last; a failure on the way takes the appended records back.
 */
#include "database/db_transfer.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_frame.h"
#include "database/db_import.h"
#include "database/key_values.h"
#include "database/record_appender.h"
#include "database/record_writes.h"
#include "database/two_database_frame.h"
#include "database/undo_log.h"

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::int64_t kLockRefreshRecords = 101;

// Copies of the two field descriptions, one from each header, so the copy loop needs no lookup.
struct FieldCopy {
  DbField from;
  DbField to;
};

}  // namespace

bool do_transfer_db(const DbContext& cx, std::string_view indbname, std::string_view outdbname,
                    std::string_view fieldspec, std::string_view truncate, std::int64_t* appended_count) {
  // One database is open at a time: the input's header is kept aside with its file.
  if (!OpenDatabase(cx, indbname, RandomAccessFile::kRead, "error opening input DB file: %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  OpenIndex(cx.db, cx.settings, cx.files, indbname, RandomAccessFile::kRead);
  // Read while the input is still the open database; the bits are tested later by input record
  // position.
  RecordBitSet input_deleted;
  if (!ReadDeleteBits(cx.db, &input_deleted)) return FailClosing(cx.db, cx.errors, "Read failed on old db record");
  const DatabaseState input = cx.db.dbstate;
  // Moved out so that opening the output cannot replace the input's file.
  RandomAccessFile infile(std::move(cx.db.dbfiles.IFDB));
  if (!OpenDatabase(cx, outdbname, RandomAccessFile::kUpdate, "error opening output DB file: %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  // A reference to the shared state, which from here on describes the output; the input is reached
  // through its copy.
  DatabaseState& s = cx.db.dbstate;

  // The n-th name receives input field first + n; RECORD of a version 2 input is never a source.
  const int first = input.DBVersion == 2 ? 1 : 0;
  const std::vector<std::string> names = SplitFieldSpec(fieldspec);
  std::vector<FieldCopy> copies;
  const bool cut = truncate == "Y" || truncate == "y";
  for (std::size_t n = 0; n < names.size(); ++n) {
    // An empty name skips its input field: for a version 2 input, the names A, empty, C send field
    // 1 to A and field 3 to C.
    if (names[n].empty()) continue;
    const int f = s.FindField(names[n]);
    if (f < 0) return FailClosing(cx.db, cx.errors, Fmt("Field name %s not found in db file.", names[n].c_str()));
    // Field 0 is refused as a target whatever the output's version.
    if (f == 0) return FailClosing(cx.db, cx.errors, "Cannot import to RECORD field.");
    const DbField& to = s.fields[static_cast<std::size_t>(f)];
    if (to.group()) return FailClosing(cx.db, cx.errors, "Cannot Transfer to GRP field.");
    // Names beyond the input's fields have nothing to receive.
    const std::size_t source = static_cast<std::size_t>(first) + n;
    if (source >= input.fields.size()) continue;
    const DbField& from = input.fields[source];
    if (from.group()) return FailClosing(cx.db, cx.errors, Fmt("Cannot Transfer from GRP Field: %s", to.name.c_str()));
    // Decided on the widths, not the values: 20 into 10 is refused even if the texts are short,
    // unless cutting was asked for.
    if (!cut && to.leng < from.leng) return FailClosing(cx.db, cx.errors, Fmt("Field overflow in %s", to.name.c_str()));
    copies.push_back({from, to});
  }

  const std::int64_t total = input.total_records();
  const std::size_t inlength = static_cast<std::size_t>(input.recordlength);
  // Whole records only, and at least one: with 300 bytes a record, 1048576 / 300 gives 3495 per
  // chunk.
  const std::int64_t per_chunk = std::max<std::int64_t>(1, static_cast<std::int64_t>(kChunkBytes / inlength));
  // The records go past the counted ones, then the counters in one write; a refusal cuts
  // them off again.
  UndoLog undo;
  // The length must be noted before the first append, or there would be nothing to cut back to.
  undo.KeepLength(cx.db.dbfiles.IFDB);
  // Taken before the loop advances NextRecord, so these are the counters as they were.
  const std::string counters = AppendCounterBytes(s);
  auto refuse = [&](std::string_view message) {
    TakeBackAppend(cx.settings, cx.files, outdbname, undo);
    return FailClosing(cx.db, cx.errors, message);
  };
  RecordAppender out(cx.db.dbfiles.IFDB, s.RecordOffset(s.total_records()));
  std::string chunk, record;
  std::int64_t appended = 0;
  for (std::int64_t at = 0; at < total; at += per_chunk) {
    // The last chunk may be short: 8000 records at 3495 a chunk are read as 3495, 3495 and 1010.
    const std::int64_t n = std::min(per_chunk, total - at);
    chunk.resize(static_cast<std::size_t>(n) * inlength);
    if (!infile.ReadAt(input.RecordOffset(at), chunk.data(), chunk.size()))
      return refuse("Read failed on old db record");
    for (std::int64_t k = 0; k < n; ++k) {
      if ((at + k) % kLockRefreshRecords == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
      const std::string_view old(chunk.data() + k * inlength, inlength);
      // A live record ends in a blank and has no delete bit; either sign is enough to skip it.
      // Skipped records use up no record number.
      if (old.back() != ' ' || input_deleted.RecordSelected(at + k)) continue;
      // Starting from blanks leaves fields that receive nothing empty and the last byte marking
      // the record live.
      record.assign(static_cast<std::size_t>(s.recordlength), ' ');
      for (const FieldCopy& c : copies) {
        std::string_view value =
            old.substr(static_cast<std::size_t>(c.from.offset), static_cast<std::size_t>(c.from.leng));
        PutFieldBytes(record, c.to, value);
        // An amount the index cannot key would stop every later index build.
        std::int32_t cents = 0;
        // Tested on the bytes as stored, after any cutting, since those are what an index build
        // will read.
        if (c.to.type == kFieldDOL && c.to.searchable() &&
            !DollarCents(std::string_view(record).substr(static_cast<std::size_t>(c.to.offset),
                                                         static_cast<std::size_t>(c.to.leng)),
                         &cents))
          return refuse(kDollarTooLarge);
      }
      if (s.DBVersion == 2) {
        // The largest 32-bit value is refused before use, so the increment below cannot overflow.
        if (s.NextRecord >= std::numeric_limits<std::int32_t>::max())
          return refuse(Fmt("Record Number too high (> %d digits). Time to re-create DB.", s.fields[0].leng));
        PutFieldBytes(record, s.fields[0], std::to_string(s.NextRecord++));
      }
      if (!out.Append(record)) return refuse("error(6) writing to db file");
      ++appended;
    }
  }
  // Flushed before the counters change, so the header does not count records that were still in
  // the buffer.
  if (!out.Flush()) return refuse("error(6) writing to db file");
  s.naddedlines += static_cast<std::int32_t>(appended);
  // Skipped for an empty input. With total above 0 the counters are written even if all the
  // records were skipped as deleted.
  if (total > 0 && !WriteAppendCounters(s, cx.db.dbfiles.IFDB, undo, counters))
    return refuse("error(9) writing to db file");
  CloseDatabase(cx.db);
  *appended_count = appended;
  return true;
}

Data* DBTransfer(const DbContext& cx, const Data* indbname, const Data* outdbname, const Data* fieldspec,
                 const Data* truncate) {
  // Both arguments must be given: an empty truncate is refused, though any text other than Y or y
  // simply means no cutting.
  const std::string spec = DbText(fieldspec), cut = DbText(truncate);
  return RunOnBothForWriting(cx, indbname, outdbname, "DBTRANSFER",
                             spec.empty() || cut.empty() ? "Empty Argument String" : "", LockFiles::kKeep,
                             [&](const TwoDatabases& names, Data* table) {
                               std::int64_t appended = 0;
                               if (!do_transfer_db(cx, names.first, names.second, spec, cut, &appended)) return false;
                               DbSetTrue(table);
                               DataPutIndex(table, 1, 0, std::to_string(appended));
                               return true;
                             });
}
