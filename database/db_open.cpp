#include "database/db_open.h"

#include "core/errors.h"
#include "database/database.h"
#include "database/db_header.h"
#include "database/kept_files.h"
#include "database/key_values.h"
#include "database/le_fields.h"

#include <algorithm>

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;

// Opens a file of the database from the kept files when it is kept, and keeps what it opens
// otherwise; `lent` gets the key it is kept under (empty for a file not kept). A reader's file
// serves readers only: a writer opens the file again for writing. False when it cannot be opened.
bool OpenDbFile(const Settings& settings, Files& files, DbOpenFiles& dbfiles, std::string_view dbname,
                std::string_view ext, RandomAccessFile::Mode mode, RandomAccessFile& file, std::string& lent) {
  lent.clear();
  const bool writing = mode != RandomAccessFile::kRead;
  std::string key = KeptFileKey(settings, files, dbname);
  if (!key.empty()) {
    key += '\n';
    key += ext;
  }
  auto kept = key.empty() ? dbfiles.kept.end() : dbfiles.kept.find(key);
  if (kept != dbfiles.kept.end() && (kept->second.writable || !writing) &&
      kept->second.file.StillNamedBy(kept->second.path)) {
    file = std::move(kept->second.file);
    lent = key;
    return true;
  }
  const std::string name = DbFileName(settings, files, dbname, ext, writing ? 1 : 0);
  if (name.empty() || !file.Open(name, mode)) return false;
  if (kept != dbfiles.kept.end()) dbfiles.kept.erase(kept);
  if (!key.empty() && KeepableName(settings, name)) {
    if (dbfiles.kept.size() >= kMaxKeptFiles) dbfiles.kept.clear();
    dbfiles.kept.emplace(key, KeptFile{name, RandomAccessFile(), 0, writing});
    lent = key;
  }
  return true;
}

// A lent file goes back to its place among the kept files.
void GiveBack(DbOpenFiles& dbfiles, RandomAccessFile& file, std::string& lent) {
  auto kept = lent.empty() ? dbfiles.kept.end() : dbfiles.kept.find(lent);
  if (kept != dbfiles.kept.end()) kept->second.file = std::move(file);
  lent.clear();
  file.Close();
}

}  // namespace

bool OpenDatabase(const DbContext& cx, std::string_view dbname, RandomAccessFile::Mode mode, const char* open_failure) {
  CloseDatabase(cx.db);
  DbOpenFiles& dbfiles = cx.db.dbfiles;
  if (!OpenDbFile(cx.settings, cx.files, dbfiles, dbname, "db", mode, dbfiles.IFDB, dbfiles.lent)) {
    cx.db.dbstate.global_dbopenfailed = true;
    ErrmsgPrintf(cx.errors, open_failure, std::string(dbname).c_str());
    return false;
  }
  // Another process may have changed anything but a kept file's identity: the header is read
  // again, with one read of the size it had.
  auto kept = dbfiles.lent.empty() ? dbfiles.kept.end() : dbfiles.kept.find(dbfiles.lent);
  // Scans read one record after another: a window read ahead serves them.
  dbfiles.IFDB.SetReadAhead(kReadAhead);
  if (!read_db_header(cx.db.dbstate, cx.errors, dbname, dbfiles.IFDB,
                      kept != dbfiles.kept.end() ? kept->second.header_size : 0)) {
    CloseDatabase(cx.db);
    return false;
  }
  if (kept != dbfiles.kept.end()) kept->second.header_size = cx.db.dbstate.dataoffset;
  return true;
}

void OpenIndex(Database& db, const Settings& settings, Files& files, std::string_view dbname,
               RandomAccessFile::Mode mode) {
  DbOpenFiles& dbfiles = db.dbfiles;
  DatabaseState& dbstate = db.dbstate;
  dbfiles.have_index = OpenDbFile(settings, files, dbfiles, dbname, "idx", mode, dbfiles.IFIDX, dbfiles.lent_index);
  dbfiles.IFIDX.SetReadAhead(kReadAhead);
  // An index whose size the header does not describe belongs to a build that never reached
  // its counters: it is no index at all. The open or the check of its name saw the size.
  if (dbfiles.have_index &&
      dbfiles.IFIDX.SeenSize() != DeleteBitmapOffset(dbstate) + 4 * BitBuffLongs(dbstate.nlines)) {
    GiveBack(dbfiles, dbfiles.IFIDX, dbfiles.lent_index);
    dbfiles.have_index = false;
  }
  if (!dbfiles.have_index) {
    dbstate.naddedlines += dbstate.nlines;
    dbstate.nlines = 0;
  }
}

void CloseDatabase(Database& db) {
  DbOpenFiles& dbfiles = db.dbfiles;
  GiveBack(dbfiles, dbfiles.IFDB, dbfiles.lent);
  GiveBack(dbfiles, dbfiles.IFIDX, dbfiles.lent_index);
  dbfiles.have_index = false;
}

bool FailClosing(Database& db, Errors& errors, std::string_view message) {
  SetErrmsg(errors, message);
  CloseDatabase(db);
  return false;
}

std::int64_t DeleteBitmapOffset(const DatabaseState& dbstate) {
  std::int64_t offset = -1;
  for (const DbField& f : dbstate.fields)
    if (f.searchable() && !f.group())
      offset = f.soffset + static_cast<std::int64_t>(dbstate.nlines) * IndexEntrySize(f.type, f.leng);
  return offset;
}

bool FeedsWordIndex(const Settings& settings, Files& files, const DatabaseState& dbstate, std::string_view dbname,
                    int field) {
  for (const DbField& g : dbstate.fields) {
    if (!g.group()) continue;
    RandomAccessFile words;
    char head[8];
    if (!words.Open(DbFileName(settings, files, dbname, "-" + g.name + ".idx", 0), RandomAccessFile::kRead) ||
        !words.ReadAt(0, head, 8))
      continue;
    const std::int32_t members = LoadInt32(head + 4);
    std::string list(4 * static_cast<std::size_t>(std::clamp(members, 0, kMaxGroupMembers)), '\0');
    if (!words.ReadAt(8, list.data(), list.size())) continue;
    for (std::size_t m = 0; m < list.size(); m += 4)
      if (LoadInt32(list.data() + m) == field) return true;
  }
  return false;
}

bool ReadRecord(Database& db, std::int64_t recnum, std::string* record) {
  record->resize(static_cast<std::size_t>(db.dbstate.recordlength));
  return db.dbfiles.IFDB.ReadAt(db.dbstate.RecordOffset(recnum), record->data(), record->size());
}

std::string FieldText(const DatabaseState& dbstate, const std::string& record, int field) {
  const DbField& f = dbstate.fields[static_cast<std::size_t>(field)];
  std::string text = record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.leng));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool DeleteBitSet(Database& db, Errors& errors, std::int64_t recnum, bool* set) {
  const DatabaseState& dbstate = db.dbstate;
  *set = false;
  // A delete counts before it marks: no count, no bit.
  if (dbstate.ndeletedlines < 1) return true;
  const std::int64_t at = DeleteBitmapOffset(dbstate);
  if (!db.dbfiles.have_index || at < 0 || recnum < 0 || recnum >= dbstate.nlines) return true;
  RecordBitSet bits(8);  // the byte that holds the record's bit, as the first eight records
  if (!db.dbfiles.IFIDX.ReadAt(at + recnum / 8, bits.bytes().data(), 1)) {
    ErrmsgPrintf(errors, "Error reading record %ld", static_cast<long>(recnum));
    return false;
  }
  *set = bits.RecordSelected(recnum % 8);
  return true;
}

bool ReadDeleteBits(Database& db, RecordBitSet* bits) {
  bits->Resize(db.dbstate.nlines);
  const std::int64_t at = DeleteBitmapOffset(db.dbstate);
  if (!db.dbfiles.have_index || at < 0 || db.dbstate.nlines < 1) return true;
  return db.dbfiles.IFIDX.ReadAt(at, bits->bytes().data(), bits->bytes().size());
}

bool IsDeleted(Database& db, Errors& errors, std::int64_t recnum, std::string* filebuff, bool* deleted) {
  *deleted = false;
  if (db.dbstate.ndeletedlines < 1) return true;
  if (!ReadRecord(db, recnum, filebuff)) {
    ErrmsgPrintf(errors, "Error reading record %ld", static_cast<long>(recnum));
    return false;
  }
  *deleted = RecordIsDeleted(*filebuff);
  return *deleted || DeleteBitSet(db, errors, recnum, deleted);
}
