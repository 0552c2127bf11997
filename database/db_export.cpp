/*
 * Writes the live records of a database to a delimited text file and answers with a results table.
 * The arguments are checked first; then the database frame either runs do_export_db as its core
 * under a read lock, or sends the file name and specification to the host that has the database.
 * The core reads the data file in chunks, turns live records into lines and commits the output
 * after the last write. The line count comes back through a pointer and goes into the table.
 */
#include "database/db_export.h"

#include <optional>

#include "core/data.h"
#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_file_args.h"
#include "database/db_frame.h"
#include "database/delimited_fields.h"
#include "files/path_resolver.h"
#include "platform/replacing_file.h"

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

struct ExportDelimiters {
  char delim = ',';
  char quote = '"';
  char escape = '^';  // '\0': none
};

// The specification is positional: delimiter, quote, escape; further characters are ignored. An
// empty one keeps the defaults. A delimiter other than a comma gets no quote unless one is given,
// so ";" means semicolon, no quote and '^' as escape.
ExportDelimiters ReadExportDelimiters(std::string_view spec) {
  ExportDelimiters d;
  if (spec.empty()) return d;
  d.delim = spec[0];
  d.quote = d.delim == ',' ? '"' : '\0';
  if (spec.size() > 1) d.quote = spec[1];
  if (spec.size() > 2) d.escape = spec[2];
  // Runs after the default quote is chosen: a specification of one blank gives a comma without a
  // quote, while "," gives a comma with a double quote.
  if (d.delim == ' ') d.delim = ',';
  if (d.quote == ' ') d.quote = '\0';
  if (d.escape == d.delim || d.escape == d.quote || d.escape == ' ') d.escape = '\0';
  return d;
}

}  // namespace

bool do_export_db(const DbContext& cx, std::string_view dbname, std::string_view textname, std::string_view dlmin,
                  long* count) {
  const ExportDelimiters d = ReadExportDelimiters(dlmin);
  // The export file is a temporary beside it until the last line is in.
  std::string path = constructfilename(cx.settings, cx.files, textname, 1);
  std::string filtered = path;
  std::optional<ReplacingFile> out;
  if (!path.empty() && CheckOKFilename(filtered)) out.emplace(path);
  if (!out || !out->is_open())
    return FailClosing(cx.db, cx.errors, Fmt("error opening output file %s", std::string(textname).c_str()));
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kRead, "error opening input file %s.db"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  const DatabaseState& s = cx.db.dbstate;
  const std::int64_t total = s.total_records();
  // The total includes deleted records, so a database that holds nothing else passes here and
  // exports an empty file with a count of 0.
  if (total == 0) return FailClosing(cx.db, cx.errors, Fmt("DB file is empty: %s.db", std::string(dbname).c_str()));
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kRead);
  RecordBitSet deleted_bits;
  if (!ReadDeleteBits(cx.db, &deleted_bits)) return FailClosing(cx.db, cx.errors, "Error reading index file");
  const std::size_t length = static_cast<std::size_t>(s.recordlength);
  // At least one record per read, or the loop would never advance when a record is longer than a
  // chunk. Records of 300 bytes go 3495 at a time (1048576 / 300, rounded down).
  const std::int64_t per_chunk = std::max<std::int64_t>(1, static_cast<std::int64_t>(kChunkBytes / length));
  // Groups are not written, so this can be below nfld() - 1: two plain fields followed by a group
  // give 1.
  int last_field = -1;  // the last field a line holds
  for (int i = 0; i < s.nfld(); ++i)
    if (!s.fields[static_cast<std::size_t>(i)].group()) last_field = i;
  std::string chunk, lines;
  *count = 0;
  // The records in the order they lie in the data file.
  for (std::int64_t at = 0; at < total; at += per_chunk) {
    const std::int64_t n = std::min(per_chunk, total - at);
    chunk.resize(static_cast<std::size_t>(n) * length);
    if (!cx.db.dbfiles.IFDB.ReadAt(s.RecordOffset(at), chunk.data(), chunk.size()))
      return FailClosing(cx.db, cx.errors, Fmt("Error reading record %ld", static_cast<long>(at)));
    lines.clear();
    for (std::int64_t k = 0; k < n; ++k) {
      const std::string_view record(chunk.data() + k * length, length);
      // A record is live when its last byte is a blank and its delete bit is clear. The bits are
      // numbered over the whole file, hence at + k.
      if (record.back() != ' ' || deleted_bits.RecordSelected(at + k)) continue;
      for (int i = 0; i < s.nfld(); ++i) {
        const DbField& f = s.fields[static_cast<std::size_t>(i)];
        if (f.group()) continue;
        std::string_view value = record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.leng));
        // Drops the padding on the right. For an all-blank value find_last_not_of gives npos, and
        // adding 1 wraps to 0, which leaves an empty value.
        value = value.substr(0, value.find_last_not_of(' ') + 1);
        // A value the import could not read back fails the export, which leaves no file.
        if (const char* why = AppendDelimitedField(lines, value, i, d.delim, d.quote, d.escape, i == last_field))
          return FailClosing(cx.db, cx.errors,
                             Fmt("Field %s of record %ld %s", f.name.c_str(), static_cast<long>(at + k), why));
      }
      lines += '\n';
      ++*count;
    }
    if (!out->Write(lines))
      return FailClosing(cx.db, cx.errors, Fmt("Error writing record %ld to export file", static_cast<long>(at)));
  }
  CloseDatabase(cx.db);
  if (!out->Commit())
    return FailClosing(cx.db, cx.errors, Fmt("Error writing record %ld to export file", static_cast<long>(total - 1)));
  return true;
}

Data* DBExport(const DbContext& cx, const Data* dbname, const Data* outfile, const Data* delim) {
  static const DbFrame frame{"dbexport", DbLockKind::kRead, "Error Allocating Memory"};
  const std::string file = DbText(outfile), spec = DbText(delim);
  DbFileCall call = CheckDbFileCall(cx, dbname, file, true, "Export", "Empty Export Filename Argument");
  if (call.failure) return call.failure;
  return RunFileFrame(cx, call, frame, {call.file, spec}, [&](const std::string& path, Data* table) {
    long count = 0;
    if (!do_export_db(cx, path, call.file, spec, &count)) return false;
    DbSetTrue(table);
    DataPutIndex(table, 1, 0, std::to_string(count));
    return true;
  });
}

Data* DBExportParts(const DbContext& cx, const Data* dbname, const Data* outfile, const Data* fielddelim,
                    const Data* quote, const Data* escape) {
  const std::string& a = DbText(fielddelim);
  const std::string& b = DbText(quote);
  const std::string& c = DbText(escape);
  // A specification cannot leave out a middle character, so one empty argument drops the other
  // two: ";", "'" and "" export with no quote at all.
  if (a.empty() || b.empty() || c.empty()) return DBExport(cx, dbname, outfile, fielddelim);
  Data* spec = DataCreateString(std::string{a[0], b[0], c[0]});
  Data* table = DBExport(cx, dbname, outfile, spec);
  DataFree(spec);
  return table;
}
