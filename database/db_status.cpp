// DBSTATUS's core: a database's counters, file sizes and fields as one table.
#include "database/db_status.h"

#include "core/data.h"
#include "core/errors.h"
#include "database/database.h"
#include "database/db_header.h"
#include "database/le_fields.h"

namespace {

// Indexed by FieldType value minus 1, so the order must follow the enum.
constexpr const char* kTypeNames[] = {"STR", "INT", "FLT", "DAT", "DOL", "GRP"};
constexpr std::size_t kMaxStatusName = 250;

// A missing file is shown in the table as text, while kBad ends the whole report.
enum class Members { kRead, kNoFile, kBad };

// The member names of a group field from its word sub-index; kNoFile when the file does not
// open, kBad with the message in errors.
Members GroupMembers(const Settings& settings, Files& files, Errors& errors, const DatabaseState& dbstate,
                     std::string_view dbname, const DbField& g, std::string* names) {
  RandomAccessFile words;
  if (!words.Open(DbFileName(settings, files, dbname, "-" + g.name + ".idx", 0), RandomAccessFile::kRead))
    return Members::kNoFile;
  // The two words are read separately so that a file cut within either gets its own message. Only
  // the second, the member count, is used.
  char head[8];
  if (!words.ReadAt(0, head, 4)) {
    SetErrmsg(errors, "error(1) reading sub-idx file");
    return Members::kBad;
  }
  if (!words.ReadAt(4, head + 4, 4)) {
    SetErrmsg(errors, "error(2) reading sub-idx file");
    return Members::kBad;
  }
  const std::int32_t nmembers = LoadInt32(head + 4);
  // The count comes from the file, so it is bounded before it sizes the buffer: a bad one gives an
  // empty list and is refused by the next test. A count of 3 reads 12 bytes from offset 8.
  std::string list(4 * static_cast<std::size_t>(nmembers < 0 || nmembers > kMaxGroupMembers ? 0 : nmembers), '\0');
  if (nmembers < 0 || nmembers > kMaxGroupMembers || !words.ReadAt(8, list.data(), list.size())) {
    SetErrmsg(errors, "error(3) reading sub-idx file");
    return Members::kBad;
  }
  names->clear();
  for (std::size_t m = 0; m < list.size(); m += 4) {
    const std::int32_t f = LoadInt32(list.data() + m);
    // A number outside the field table adds no name but may leave its comma: fields A, unknown, B
    // give "A,,B".
    if (!names->empty()) *names += ",";
    if (f >= 0 && f < dbstate.nfld()) *names += dbstate.fields[static_cast<std::size_t>(f)].name;
  }
  return Members::kRead;
}

// A file that does not open or cannot be measured counts as 0 bytes, so a missing sub-index does
// not fail the report.
std::int64_t FileSize(const Settings& settings, Files& files, std::string_view dbname, const std::string& ext) {
  RandomAccessFile file;
  if (!file.Open(DbFileName(settings, files, dbname, ext, 0), RandomAccessFile::kRead)) return 0;
  const std::int64_t size = file.Size();
  return size < 0 ? 0 : size;
}

}  // namespace

bool do_status_db(const DbContext& cx, std::string_view dbname, Data* returndata) {
  if (dbname.size() > kMaxStatusName) return FailClosing(cx.db, cx.errors, "Input DB Name Too Long");
  if (!OpenDatabase(cx, dbname, RandomAccessFile::kRead, "error opening input DB: %s"))
    return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
  // A missing index is no error here: the index size then stays 0, and the sub-index files are not
  // added either.
  OpenIndex(cx.db, cx.settings, cx.files, dbname, RandomAccessFile::kRead);
  const DatabaseState& s = cx.db.dbstate;
  std::int64_t index_size = 0;
  if (cx.db.dbfiles.have_index) {
    index_size = cx.db.dbfiles.IFIDX.Size();
    if (index_size < 0) return FailClosing(cx.db, cx.errors, "Cant stat idx file");
    for (const DbField& f : s.fields)
      if (f.group()) index_size += FileSize(cx.settings, cx.files, dbname, "-" + f.name + ".idx");
  }
  const std::int64_t data_size = cx.db.dbfiles.IFDB.Size();
  if (data_size < 0) return FailClosing(cx.db, cx.errors, "Cant stat db file");
  // The header counts too: a file cut anywhere in its records is damaged.
  if (data_size < s.dataoffset + s.total_records() * s.recordlength)
    return FailClosing(cx.db, cx.errors, "Bad db file");
  // Column first, then row.
  auto put = [&](int col, int row, const std::string& text) { DataPutIndex(returndata, col, row, text); };
  // Four fixed rows, then one per field. RECORD and two more fields make 7 rows, the fields in
  // rows 4 to 6.
  DataSetRowsAndCols(returndata, 4, s.nfld() + 4);
  const std::string zero = "0";
  put(0, 0, "TRUE");
  // Indexed plus added records; those marked deleted are still among them and are counted
  // separately in the next row.
  put(1, 0, std::to_string(s.total_records()));
  put(2, 0, std::to_string(s.nlines));
  put(3, 0, std::to_string(s.naddedlines));
  put(0, 1, "OK");
  put(1, 1, std::to_string(s.ndeletedlines));
  put(2, 1, zero);
  put(3, 1, zero);
  put(0, 2, std::to_string(data_size + index_size));
  put(1, 2, std::to_string(data_size));
  put(2, 2, std::to_string(index_size));
  put(3, 2, zero);
  put(0, 3, std::to_string(s.nfld()));
  put(1, 3, std::to_string(s.recordlength));
  put(2, 3, std::to_string(s.DBVersion));
  put(3, 3, std::to_string(s.NextRecord));
  for (int i = 0; i < s.nfld(); ++i) {
    const DbField& f = s.fields[static_cast<std::size_t>(i)];
    const int row = 4 + i;
    put(0, row, f.name);
    // The range test keeps an unknown type byte from indexing past the names; it shows as an empty
    // cell.
    put(1, row, f.type >= kFieldSTR && f.type <= kFieldGRP ? kTypeNames[f.type - 1] : "");
    put(2, row, std::string(1, f.searchable() ? 'Y' : 'N'));
    // The fourth column holds the width, or for a group, which has none, its member names.
    if (!f.group()) {
      put(3, row, std::to_string(f.leng));
      continue;
    }
    std::string names;
    const Members read = GroupMembers(cx.settings, cx.files, cx.errors, s, dbname, f, &names);
    // The table is partly filled by now, with TRUE in its first cell, so a caller must go by the
    // return value.
    if (read == Members::kBad) return FailClosing(cx.db, cx.errors, cx.errors.errmsg);
    put(3, row, read == Members::kRead ? names : "MissingIndexFile!");
  }
  CloseDatabase(cx.db);
  return true;
}
