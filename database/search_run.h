// The search run behind the search built-ins: a query evaluated over the open database, deleted
// records dropped, the hits in a window turned into output by mode.
#pragma once

#include <string>
#include <string_view>

#include "database/db_context.h"
#include "database/record_bits.h"

struct Data;

enum SearchMode { kSearchMode = 0, kDeleteMode = 1, kUniqueMode = 2, kFillMode = 3 };

constexpr long kMaxWindow = 100000;

// Inputs the calling built-in sets before a run, and the selection a sorted copy takes.
struct SearchInputs {
  std::string output_fieldlist;  // DBFIND's field list, empty for every field
  std::string resultfile;        // result file, empty for a table
  std::string uniquefieldname;   // DBUNIQUE's and DBFILL's field
  std::string setfieldval;       // DBFILL's value
  bool amcopying = false;        // stop after the selection (DBSORT)
  RecordBitSet copybitbuff;
};

// False with the message in errors. `loaded` is given for DBGET: the window's hit is loaded into
// the variables rather than listed, and *loaded tells whether there was one.
bool do_search(const DbContext& cx, std::string_view ibuff, std::string_view dbname, Data* returndata, long rstart,
               long rmax, long* rows, long* columns, long* numresults, long* firstresult, long* lastresult,
               int deleteinstead, std::string_view sortfield, std::string_view descending, bool* loaded);
