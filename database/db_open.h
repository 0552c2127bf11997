// The files of the database an operation works on: its data file, its index when present,
// and the work buffer the index probes share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/db_state.h"
#include "database/record_bits.h"
#include "platform/random_access_file.h"

struct DbOpenFiles {
  RandomAccessFile IFDB;
  RandomAccessFile IFIDX;
  bool have_index = false;
  std::string sortbuffer;        // the entry or field the last probe read
  std::int64_t sortoffset = 0;   // the current index section
  int sortreclen = 0;            // its entry width
};
extern DbOpenFiles dbfiles;

// Opens <db>.db and reads its header. Failure to open sets global_dbopenfailed and formats
// `open_failure` (a "%s" for the stem) into errmsg; -1 on any failure.
int OpenDatabase(std::string_view dbname, RandomAccessFile::Mode mode, const char* open_failure);
// Opens <db>.idx when present and of the size the header gives; without it every record
// counts as added (in memory only).
void OpenIndex(std::string_view dbname, RandomAccessFile::Mode mode);
void CloseDatabase();

// The delete bitmap's place in the index: the end of the last searchable non-group field's
// section; -1 when no field has a section.
std::int64_t DeleteBitmapOffset();

// Whether some group field's word sub-index lists the field among its members: its words are
// then indexed, as a searchable field's keys are.
bool FeedsWordIndex(std::string_view dbname, int field);

// Reads record `recnum` whole; false on a read failure.
bool ReadRecord(std::int64_t recnum, std::string* record);
// A record's status byte says deleted (anything but a blank).
inline bool RecordIsDeleted(const std::string& record) { return record.empty() || record.back() != ' '; }
// A field's stored bytes of a record, trailing blanks cut.
std::string FieldText(const std::string& record, int field);

// 0 live, 1 deleted, -1 on a read failure (message in errmsg). Reads nothing while the header
// counts no deleted record.
int IsDeleted(std::int64_t recnum, std::string* filebuff);
