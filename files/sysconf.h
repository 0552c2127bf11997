// GETSYSCONF and PUTSYSCONF: karvis.conf as a table of keys and values, and written back.
#pragma once

#include "files/file_context.h"

struct Data;

// The configuration file as a two-column table of keys and first words, in file order;
// "ERROR" when there is no file to read, and inside a sandbox. UserPassword is never shown.
Data* GetSysConf(const FileContext& cx);

// Writes a table of at least 10 rows and exactly 2 columns as the new karvis.conf, keeping the
// old file as karvis.bak and its UserPassword lines; "TRUE", or "ERROR" with karvis.conf
// unchanged. A row the reader would not read back as written is refused, with the reason in
// TAGRESULTS.
Data* PutSysConf(const FileContext& cx, const Data* newconf);
