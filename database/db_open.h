// The files of the database an operation works on: its data file, its index when present,
// and the work buffer the index probes share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "database/db_context.h"
#include "database/db_state.h"
#include "database/record_bits.h"
#include "platform/random_access_file.h"

// A data or index file kept open between built-ins under its database key.
struct KeptFile {
  std::string path;              // its resolved name
  RandomAccessFile file;         // closed while lent to IFDB or IFIDX
  std::int64_t header_size = 0;  // of a data file, when last read
  bool writable = false;         // opened for writing too; a reader's file serves readers only
};

struct DbOpenFiles {
  RandomAccessFile IFDB;
  RandomAccessFile IFIDX;
  bool have_index = false;
  std::string sortbuffer;       // the entry or field the last probe read
  std::int64_t sortoffset = 0;  // the current index section
  int sortreclen = 0;           // its entry width
  std::map<std::string, KeptFile> kept;
  std::string lent, lent_index;  // the keys of the kept files IFDB and IFIDX hold, empty for none
};

// Opens <db>.db and reads its header. Failure to open sets global_dbopenfailed and formats
// `open_failure` (a "%s" for the stem) into errors; false on any failure. The data file stays open
// after CloseDatabase, for the next built-in of the run on the database (an index too).
bool OpenDatabase(const DbContext& cx, std::string_view dbname, RandomAccessFile::Mode mode, const char* open_failure);
// Opens <db>.idx when present and of the size the header gives; without it every record
// counts as added (in memory only).
void OpenIndex(Database& db, const Settings& settings, Files& files, std::string_view dbname,
               RandomAccessFile::Mode mode);
void CloseDatabase(Database& db);
// The message worded into errors and the database closed: false, the answer of a core that fails.
bool FailClosing(Database& db, Errors& errors, std::string_view message);

// The delete bitmap's place in the index: the end of the last searchable non-group field's
// section; -1 when no field has a section.
std::int64_t DeleteBitmapOffset(const DatabaseState& dbstate);

// Whether some group field's word sub-index lists the field among its members: its words are
// then indexed, as a searchable field's keys are.
bool FeedsWordIndex(const Settings& settings, Files& files, const DatabaseState& dbstate, std::string_view dbname,
                    int field);

// Reads record `recnum` whole; false on a read failure.
bool ReadRecord(Database& db, std::int64_t recnum, std::string* record);
// A record's status byte says deleted (anything but a blank).
inline bool RecordIsDeleted(const std::string& record) { return record.empty() || record.back() != ' '; }
// A field's stored bytes of a record, trailing blanks cut.
std::string FieldText(const DatabaseState& dbstate, const std::string& record, int field);

// A delete sets an indexed record's bit in the delete bitmap before it marks the status byte, so
// that searches, which test the bit, never list a record deleted by its status byte. A record
// is deleted by either mark: a run killed between the two leaves the bit alone.
// *set: the open index has the record's delete bit set (never for a record it does not index,
// nor without an index). False on a read failure (message in errors).
bool DeleteBitSet(Database& db, Errors& errors, std::int64_t recnum, bool* set);
// The whole delete bitmap of the open index, all clear without one; false on a read failure.
bool ReadDeleteBits(Database& db, RecordBitSet* bits);

// *deleted: by either mark. False on a read failure (message in errors). Reads nothing while the
// header counts no deleted record.
bool IsDeleted(Database& db, Errors& errors, std::int64_t recnum, std::string* filebuff, bool* deleted);
