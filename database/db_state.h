// The open database: its field tables and counters as the data file's header gives them.
// One database is open at a time; every core operation reloads this from the header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct Files;

constexpr int kMaxFields = 250;     // RECORD included
constexpr int kFieldNameSlot = 40;  // bytes per name in the header, the zero included
constexpr int kMaxFieldName = 39;
constexpr int kMaxDbRecordLength = 100000;
constexpr int kRecordFieldWidth = 10;  // width of RECORD
constexpr int kMaxGroupMembers = 256;

enum FieldType : unsigned char {
  kFieldSTR = 1,
  kFieldINT = 2,
  kFieldFLT = 3,
  kFieldDAT = 4,
  kFieldDOL = 5,
  kFieldGRP = 6
};

struct DbField {
  std::string name;  // upper case
  unsigned char type = kFieldSTR;
  char srch = 'N';           // 'Y' searchable
  std::int32_t leng = 0;     // width, 0 for GRP
  std::int32_t offset = 0;   // byte offset inside a record (computed)
  std::int32_t soffset = 0;  // offset of the field's index section
  bool searchable() const { return srch == 'Y'; }
  bool group() const { return type == kFieldGRP; }
};

struct DatabaseState {
  std::vector<DbField> fields;     // nfld = fields.size()
  std::int32_t nlines = 0;         // indexed records
  std::int32_t naddedlines = 0;    // added records
  std::int32_t ndeletedlines = 0;  // records marked deleted
  std::int32_t NextRecord = 0;
  int DBVersion = 2;
  std::int32_t recordlength = 0;
  std::int64_t dataoffset = 0;
  bool global_dbopenfailed = false;
  bool global_fromnet = false;

  int nfld() const { return static_cast<int>(fields.size()); }
  std::int64_t total_records() const { return static_cast<std::int64_t>(nlines) + naddedlines; }
  // Whether `more` records can be appended without the counts passing the largest position.
  bool RoomFor(std::int64_t more) const { return total_records() + more <= std::numeric_limits<std::int32_t>::max(); }
  // Counts `more` records deleted. A run killed after counting and before marking leaves its
  // records counted and live, and deleting them again counts them again: the count stops at the
  // number of records, which no true count passes.
  void CountDeleted(std::int64_t more) {
    ndeletedlines =
        static_cast<std::int32_t>(std::min(total_records(), static_cast<std::int64_t>(ndeletedlines) + more));
  }
  std::int64_t RecordOffset(std::int64_t recnum) const { return dataoffset + recnum * recordlength; }
  // Header offsets of the words that other operations rewrite in place.
  std::int64_t CounterOffset() const { return DBVersion == 2 ? 8 : 0; }    // nlines
  std::int64_t AddedOffset() const { return DBVersion == 2 ? 12 : 4; }     // naddedlines
  std::int64_t DeletedOffset() const { return DBVersion == 2 ? 20 : 12; }  // ndeletedlines
  std::int64_t SoffsetOffset(int i) const { return (DBVersion == 2 ? 24 : 16) + 4 * i; }
  // Index of the field of that name (exact), -1 when none.
  int FindField(const std::string& upper_name) const;
  // The same without regard to case.
  int FindFieldIgnoringCase(const std::string& name) const;
};

// The names of the group fields among `fields`, in field order.
inline std::vector<std::string> GroupFieldNamesOf(const std::vector<DbField>& fields) {
  std::vector<std::string> names;
  for (const DbField& f : fields)
    if (f.group()) names.push_back(f.name);
  return names;
}

// The header's size for n fields.
inline std::int64_t HeaderSize(int version, int n) { return (version == 2 ? 24 : 16) + 50LL * n; }
