// One term of a query answered over the open database: the matching records' bits are set.
// Indexed records are found through the field's index section by binary search; added
// records are read and tested one by one; group fields go through their word sub-index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_context.h"
#include "database/record_bits.h"

struct DatabaseState;

// The current section: that of field `field` (sortoffset, sortreclen).
void SelectSection(Database& db, int field);
// Reads index entry `recnum` of the current section into sortbuffer; false with the message in
// errors.
bool getrec(Database& db, Errors& errors, std::int64_t recnum);

// Probes over the current section's entries 0..nlines-1. The equal-range probes give kFound with
// the first and last matching entry, kNone for none, kFailed on a read failure (message in
// errors).
enum class EqualRange { kFound, kNone, kFailed };
EqualRange isearcheq(Database& db, Errors& errors, std::int32_t val, std::int64_t* iptr, std::int64_t* kptr);
EqualRange fsearcheq(Database& db, Errors& errors, double val, std::int64_t* iptr, std::int64_t* kptr);
EqualRange ssearchbe(Database& db, Errors& errors, std::string_view val, std::int64_t* iptr, std::int64_t* kptr,
                     bool exact);
// The last entry whose key is less (-1 none), the first whose key is greater (nlines none);
// false on a read failure (message in errors).
bool isearchlt(Database& db, Errors& errors, std::int32_t val, std::int64_t* entry);
bool isearchgt(Database& db, Errors& errors, std::int32_t val, std::int64_t* entry);

// Text comparisons, the value first and the key second: 0 when the key begins with the value
// (Beg), or equals it followed by blanks (Ex); otherwise their byte order.
int Begmystrcmp(std::string_view value, std::string_view key);
int Exmystrcmp(std::string_view value, std::string_view key);
// Eight-character words: a prefix match up to the search word's first blank (fileb), or all
// eight characters (filei).
int mystrcmp_fileb(std::string_view word, std::string_view key);
int mystrcmp_filei(std::string_view word, std::string_view key);

// Term searches; false with the message in errors. `fval` is upper-cased by the caller.
bool ssearch(Database& db, Errors& errors, int sfld, std::string_view fop, std::string_view fval,
             RecordBitSet& bitbuff);
bool isearch(Database& db, Errors& errors, int sfld, std::string_view fop, std::int32_t flval, RecordBitSet& bitbuff);
bool fsearch(Database& db, Errors& errors, int sfld, std::string_view fop, double floatval, RecordBitSet& bitbuff);
// One bound of a range term on a numeric field: <, <=, > or >= and the value as the field's keys
// compare it (integer kinds exactly).
struct RangeBound {
  std::string_view op;
  double value = 0;
};
// The records meeting every bound: one range of the index section, the added records tested
// against each bound. False with the message in errors.
bool rangesearch(Database& db, Errors& errors, int sfld, const std::vector<RangeBound>& bounds, RecordBitSet& bitbuff);
bool msearch(const DbContext& cx, int sfld, std::string_view fop, std::string_view fval, RecordBitSet& bitbuff,
             std::string_view dbname);

// The key of an added record's integer-like field as the searches compare it; false with the
// message in errors for a dollar amount beyond the limit.
bool AddedIntegerKey(const DatabaseState& dbstate, Errors& errors, int field, std::string_view stored,
                     std::int32_t* key);
