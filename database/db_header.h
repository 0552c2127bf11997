// The data file's header: reading it into the open-database state and writing it back.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_state.h"
#include "platform/random_access_file.h"

struct Errors;
struct Files;
struct Settings;

// The physical name of one file of a database: the stem as the script gave it with `ext`
// appended ("db", "idx", "-NAME.idx" ...), resolved for reading or writing.
std::string DbFileName(const Settings& settings, Files& files, std::string_view dbname, std::string_view ext,
                       int kud_access_type);
// The same for a file that exists; empty when there is none of that name. A test of the name
// alone: the costs of placing a new file are spared.
std::string ExistingDbFileName(const Settings& settings, Files& files, std::string_view dbname, std::string_view ext,
                               int kud_access_type);
// ExistingDbFileName of several extensions ("tdb", "jnl" ...), the name resolved once; none
// when a look could not tell whether a file is there.
std::optional<std::vector<std::string>> ExistingDbFileNames(const Settings& settings, Files& files,
                                                            std::string_view dbname,
                                                            std::initializer_list<std::string_view> exts,
                                                            int kud_access_type);

// Reads the header into dbstate and computes offsets and record length; false with the message
// in errors. `expected_size`, the header's size when last read, makes the first read
// one of that many bytes; a larger header takes a second one. `unread`, when given, tells a read
// that failed from a header that is short or damaged.
bool read_db_header(DatabaseState& dbstate, Errors& errors, std::string_view dbname, const RandomAccessFile& file,
                    std::int64_t expected_size = 0, bool* unread = nullptr);
// The header bytes of dbstate as write_db_header writes them.
std::string HeaderBytes(const DatabaseState& dbstate);
// Writes the whole header of dbstate at offset 0 (its dataoffset follows); false with the
// message in errors.
bool write_db_header(DatabaseState& dbstate, Errors& errors, std::string_view dbname, RandomAccessFile& file);
// Recomputes fieldoffset[] and recordlength from the widths; the failing step (14, 15) or 0.
int ComputeFieldOffsets(DatabaseState& state);
