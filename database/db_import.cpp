/*
 * Appends the lines of a delimited text file to a database in two passes over the input. The first
 * pass writes nothing: it checks each line against the mapped fields and counts the lines, and
 * from that count the size of the import and the record numbers are checked. The second pass reads
 * the file again from its start, builds one record per line and appends it, and the header's
 * counters follow once the records are out. DBImport wraps this in the frame and turns the counts
 * into the results table.
 */
#include "database/db_import.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/data.h"
#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_file_args.h"
#include "database/db_frame.h"
#include "database/key_values.h"
#include "database/le_fields.h"
#include "database/record_appender.h"
#include "database/record_writes.h"
#include "database/undo_log.h"
#include "files/path_resolver.h"
#include "library/delimited_reader.h"

namespace {

constexpr std::size_t kMaxImportLine = 100000;
constexpr std::size_t kMaxImportFields = 250;
constexpr long kLockRefreshLines = 101;

}  // namespace

// Each turn takes one name and at most one comma after it, so "a, b,,c" gives A, B, an empty name
// and C, while "a b" gives A and B. A comma at the very end adds no empty name: "a," gives A
// alone.
std::vector<std::string> SplitFieldSpec(std::string_view spec) {
  std::vector<std::string> names;
  auto blank = [](char c) { return IsAsciiSpace(static_cast<unsigned char>(c)); };
  std::size_t i = 0;
  for (;;) {
    while (i < spec.size() && blank(spec[i])) ++i;
    if (i >= spec.size()) break;
    const std::size_t b = i;
    while (i < spec.size() && spec[i] != ',' && !blank(spec[i])) ++i;
    names.push_back(GetUpperString(spec.substr(b, i - b)));
    while (i < spec.size() && blank(spec[i])) ++i;
    if (i < spec.size() && spec[i] == ',') ++i;
  }
  return names;
}

bool do_import_db(const DbContext& cx, std::string_view infile, std::string_view dbname, std::string_view dlmin,
                  std::string_view fieldspec, std::string_view truncate, ImportCounts* counts) {
  if (dlmin.empty()) return FailClosing(cx.db, cx.errors, "Missing delimiter character. Import cancelled.");
  const Delimiters d = ReadDelimiters(dlmin);
  const std::string inname = constructfilename(cx.settings, cx.files, infile, 0);
  GuardedFile in = inname.empty() ? nullptr : myfopen(inname, "r");
  if (!in) return FailClosing(cx.db, cx.errors, Fmt("error opening input file %s", std::string(infile).c_str()));
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kUpdate, "error opening DB: %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  DatabaseState& s = cx.db.dbstate;

  // Column n feeds field column_field[n] (-1: skipped); a later column for the same field wins.
  const std::vector<std::string> names = SplitFieldSpec(fieldspec);
  std::vector<int> column_field(names.size(), -1);
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (names[n].empty()) continue;
    if (names[n] == "RECORD") return FailClosing(cx.db, cx.errors, "RECORD Field cannot be imported.");
    const int f = s.FindField(names[n]);
    if (f < 0) return FailClosing(cx.db, cx.errors, Fmt("Field name %s not found in db file.", names[n].c_str()));
    if (s.fields[static_cast<std::size_t>(f)].group())
      return FailClosing(cx.db, cx.errors, "Cannot Import to GRP field.");
    // Only the last column named for a field keeps it. If A is field 0 and B is field 1, the
    // specification "A,B,A" ends as -1, 1, 0.
    for (int& earlier : column_field)
      if (earlier == f) earlier = -1;
    column_field[n] = f;
  }
  const bool cut = truncate == "Y" || truncate == "y";

  RecordSource first(in.get(), true);
  std::vector<std::string> values;
  long lines = 0, too_long = 0;
  for (;;) {
    // fgetline answers false at the end of the file as well as on a failure; with the message
    // cleared first, one that is set afterwards means a failure.
    SetErrmsg(cx.errors, "");
    if (!fgetline(cx.errors, first, kMaxImportLine, static_cast<int>(lines + 1), values, d.separator, d.bound, d.escape,
                  kMaxImportFields)) {
      if (!cx.errors.errmsg.empty()) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
      break;
    }
    ++lines;
    // A line may hold more values than there are names; the surplus is ignored.
    if (values.size() < names.size())
      return FailClosing(cx.db, cx.errors,
                         Fmt("Too few fields (%d) on line %ld", static_cast<int>(values.size()), lines));
    for (std::size_t n = 0; n < names.size(); ++n) {
      if (column_field[n] < 0) continue;
      const DbField& f = s.fields[static_cast<std::size_t>(column_field[n])];
      const std::size_t width = static_cast<std::size_t>(f.leng);
      // This pass only counts the values that are too long, and does so per value: a line with two
      // of them adds 2.
      if (values[n].size() > width) {
        if (!cut)
          return FailClosing(cx.db, cx.errors,
                             Fmt("field %ld too long(%ld bytes) on line %ld", static_cast<long>(n),
                                 static_cast<long>(values[n].size()), lines));
        ++too_long;
      }
      // An amount the index cannot key would stop every later index build.
      std::int32_t cents = 0;
      // Only the part that fits the field is tested, since a value that is too long reaches this
      // line when cutting is allowed.
      if (f.type == kFieldDOL && f.searchable() && !DollarCents(std::string_view(values[n]).substr(0, width), &cents))
        return FailClosing(cx.db, cx.errors, kDollarTooLarge);
    }
    if (lines % kLockRefreshLines == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
  }
  if (lines == 0) return FailClosing(cx.db, cx.errors, Fmt("Empty import file: %s\n", std::string(infile).c_str()));
  struct stat status {};
  if (::fstat(::fileno(in.get()), &status) != 0)
    return FailClosing(cx.db, cx.errors, Fmt("error stating input file %s", std::string(infile).c_str()));
  // Both factors are widened before the multiplication: 3,000,000 lines of 1,000 bytes make
  // 3,000,000,000, more than a signed 32-bit number holds.
  const std::uint64_t records = static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(s.recordlength);
  // Each line becomes a whole record however short it is: what an import writes is bounded as
  // what any reader makes of its input.
  if (records > InputCostBound(static_cast<std::size_t>(status.st_size)))
    return FailClosing(
        cx.db, cx.errors,
        Fmt("Import of %ld lines would write %llu bytes of records, more than %llu times the import "
            "file and %llu MB",
            lines, static_cast<unsigned long long>(records), static_cast<unsigned long long>(kInputCostRatio),
            static_cast<unsigned long long>(kInputCostAllowance >> 20)));
  // NextRecord goes up by one per line and has to stay below 2147483647. From 2147483600, 46 lines
  // pass and leave 2147483646, while 47 are refused.
  if (s.DBVersion == 2 && static_cast<std::int64_t>(s.NextRecord) + lines >= std::numeric_limits<std::int32_t>::max())
    return FailClosing(cx.db, cx.errors,
                       Fmt("Record Number too high (> %d digits). Time to re-create DB.", s.fields[0].leng));

  if (std::fseek(in.get(), 0, SEEK_SET) != 0) return FailClosing(cx.db, cx.errors, "Seek(1) failed on import file");
  RecordSource second(in.get(), true);
  // The records go past the counted ones, then the counters in one write; a refusal cuts
  // them off again.
  UndoLog undo;
  undo.KeepLength(cx.db.dbfiles.IFDB);
  // Taken before the loop moves NextRecord and before naddedlines grows, so these bytes hold the
  // counters as they were before the import.
  const std::string counters = AppendCounterBytes(s);
  // The undo has to come before FailClosing, while the data file is still open.
  auto refuse = [&](std::string_view message) {
    undo.UndoLeavingLengths(JournalName(cx.settings, cx.files, dbname));
    return FailClosing(cx.db, cx.errors, message);
  };
  RecordAppender out(cx.db.dbfiles.IFDB, s.RecordOffset(s.total_records()));
  long written = 0;
  std::string record;
  // Stopping at the first pass's count keeps the size and record-number checks valid even if the
  // input has grown since.
  while (written < lines) {
    SetErrmsg(cx.errors, "");
    if (!fgetline(cx.errors, second, kMaxImportLine, static_cast<int>(written + 1), values, d.separator, d.bound,
                  d.escape, kMaxImportFields))
      break;  // the file changed between the passes: what was read is kept
    // The record starts out blank, so fields that no column feeds stay blank and nothing carries
    // over from the line before.
    record.assign(static_cast<std::size_t>(s.recordlength), ' ');
    // The number of values is tested again because the line may have changed since the first pass
    // checked it.
    for (std::size_t n = 0; n < names.size() && n < values.size(); ++n)
      if (column_field[n] >= 0) PutFieldBytes(record, s.fields[static_cast<std::size_t>(column_field[n])], values[n]);
    // Version 2 numbers its records in field 0. This comes after the columns are placed, so the
    // number stands whatever they held.
    if (s.DBVersion == 2) PutFieldBytes(record, s.fields[0], std::to_string(s.NextRecord++));
    if (!out.Append(record)) return refuse("error(6) writing to db file");
    ++written;
    if ((lines + written) % kLockRefreshLines == 0) UpdateWriteLock(cx.settings, cx.db.locktable);
  }
  // The records must be out before the counters are raised, or the header would count records that
  // are not in the file yet.
  if (!out.Flush()) return refuse("error(6) writing to db file");
  s.naddedlines += static_cast<std::int32_t>(written);
  if (!WriteAppendCounters(s, cx.db.dbfiles.IFDB, undo, counters)) return refuse("error(9) writing to db file");
  CloseDatabase(cx.db);
  *counts = {written, too_long};
  return true;
}

Data* DBImport(const DbContext& cx, const Data* dbname, const Data* infile, const Data* delim, const Data* fieldspec,
               const Data* truncate) {
  static const DbFrame frame{"dbimport", DbLockKind::kWrite, "Error Allocating Memory"};
  const std::string file = DbText(infile), dl = DbText(delim), spec = DbText(fieldspec), cut = DbText(truncate);
  DbFileCall call =
      CheckDbFileCall(cx, dbname, file, !file.empty() && !dl.empty() && !spec.empty() && !cut.empty(), "Import", "");
  if (call.failure) return call.failure;
  return RunFileFrame(cx, call, frame, {call.file, dl, spec, cut}, [&](const std::string& path, Data* table) {
    ImportCounts counts;
    if (!do_import_db(cx, call.file, path, dl, spec, cut, &counts)) return false;
    DbSetTrue(table);
    // For 10 lines with 2 values too long, the table gets 10 at (1,0), Y at (2,0) and 2 at (1,1).
    DataPutIndex(table, 1, 0, std::to_string(counts.written));
    DataPutIndex(table, 2, 0, counts.too_long > 0 ? "Y" : "N");
    DataPutIndex(table, 1, 1, std::to_string(counts.too_long));
    return true;
  });
}
