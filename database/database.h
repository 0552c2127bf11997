// The database family's state of one run: the open database, its files and those kept open for
// the next writer, the write locks held, and what a search run is given.
#pragma once

#include "database/db_locks.h"
#include "database/db_open.h"
#include "database/db_state.h"
#include "database/search_run.h"

struct Database {
  DatabaseState dbstate;      // the open database's fields and counters, as its header gives them
  DbOpenFiles dbfiles;        // its data and index files, the index probes' buffer, the kept files
  DbLockTable locktable;      // the write locks held, the FILE-mode reader holds, the kept lock files
  SearchInputs searchinputs;  // the inputs the calling built-in sets before a search run
};
