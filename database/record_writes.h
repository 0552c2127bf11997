// Single-record writes: DBADD appends, DBEDIT replaces, DBDELETE marks deleted, DBPOKE
// overwrites one non-searchable field in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_context.h"
#include "database/db_state.h"
#include "platform/random_access_file.h"

class UndoLog;

// A field's value written into a record's bytes: left-aligned, cut at the width, blank-padded.
void PutFieldBytes(std::string& record, const DbField& f, std::string_view value);
// The open database's counters as its header holds them from AppendCountersOffset on (the
// next record number first in version 2): written in one write, appended records count whole
// or not at all.
std::string AppendCounterBytes(const DatabaseState& dbstate);
inline std::int64_t AppendCountersOffset(const DatabaseState& dbstate) { return dbstate.DBVersion == 2 ? 4 : 0; }
// Counts the records written past the counted ones: the counters of `dbstate`, which count them
// already, in one write over `before`, the bytes the header holds, which `undo` can take back;
// false when it fails.
bool WriteAppendCounters(const DatabaseState& dbstate, RandomAccessFile& file, UndoLog& undo, std::string before);

// Writes of many records refresh the write lock once per this many.
constexpr int kRefreshRecords = 101;

// What a retirement answers when one of its writes fails.
struct RetireFailures {
  std::string_view counting;      // the header's counters
  std::string_view bitmap;        // the delete bitmap
  std::string_view marking = "";  // after "Error deleting record <position>": a status byte
};

constexpr RetireFailures kDeleteFailures{"error(9d) writing to db file", "error re-writing IDX"};

// Retires the live records at `positions`, with `appended` records written past the counted
// ones taking their place: the counters in one header write (counted first, a run killed
// before the marks leaves the count high, which only makes readers look at status bytes, never
// low, which would let them skip a deleted record), then the delete bitmap's bits of indexed
// ones, then the status bytes (a run killed in between leaves them deleted by the bit). False
// with the message in errors; `undo` holds what was written, for the caller to take back.
bool RetireRecords(Database& db, const Settings& settings, Errors& errors, UndoLog& undo,
                   const std::vector<std::int64_t>& positions, std::int32_t appended, const RetireFailures& failures);

// An append refused: what it wrote is taken back, and a length that cannot be put back is left
// in a journal for the next lock to cut.
void TakeBackAppend(const Settings& settings, Files& files, std::string_view dbname, UndoLog& undo);
// Journals the writes of the open database (its data file, and its index when open) in `undo`;
// false when the journal cannot be made.
bool JournalRecordWrites(Database& db, const Settings& settings, Files& files, std::string_view dbname, UndoLog& undo);
constexpr std::string_view kJournalOpenFailure = "error opening journal file";
constexpr std::string_view kJournalRemoveFailure = "error removing journal file";

// One name of a field list and the value of the script variable of that name.
struct fl_struct {
  std::string name;  // upper case
  std::string val;
};

// Names separated by commas and/or blanks, each paired with its variable's first cell; the
// chain comes out in reverse order. An empty list gives an empty chain.
int parse_fieldlist(Variables& vars, std::string_view fieldlist, std::vector<fl_struct>* new_fieldlist);
// The packed form a member host receives: name, zero byte, value, zero byte, for each.
std::string PackFieldList(const std::vector<fl_struct>& fieldlist);

// The position of the record of that number (its newest live copy), -1 when there is none; false
// when the search failed (message in errors). The database is open.
bool FindLiveRecord(Database& db, Errors& errors, std::string_view recordnumber, std::int64_t* position);

// The cores of DBADD (the new record's number in *number), DBEDIT, DBDELETE and DBPOKE; each
// leaves the database closed, false with the message in errors.
bool do_add_db(const DbContext& cx, std::string_view dbname, const std::vector<fl_struct>* fieldlist,
               std::string* number);
bool do_edit_db(const DbContext& cx, std::string_view dbname, std::string_view recordnumber,
                const std::vector<fl_struct>* fieldlist);
bool do_delete_db(const DbContext& cx, std::string_view dbname, std::string_view recordnumber);
bool do_poke_db(const DbContext& cx, std::string_view dbname, std::string_view recordnumber,
                std::string_view changefield, std::string_view changeval, std::string_view compareval,
                std::string_view docompare);
