// The rollback journal of a write over several records, <db>.jnl beside the database: before
// the write changes a byte of the data file or the index, those bytes as they were are in it,
// after each file's length before the write; the write done, it is removed. A run killed part
// way leaves it, and the next built-in that locks the database puts the old bytes back and cuts
// the files to their old lengths first. Putting back only rewrites what the journal holds, so a
// recovery killed part way is done again whole by the next. A file is taken for absent only when
// the system says there is no such file: a look, open or read that fails otherwise stops the
// recovery, and the journal stays for the next lock. Nothing is synced: the journal answers for
// a killed process, not for a machine that stops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/random_access_file.h"

struct Files;
struct Settings;

// Which database file a journal entry belongs to.
enum class JournaledFile : char { kData = 'D', kIndex = 'I' };

class Journal {
 public:
  // Makes the journal at `path` with the files' lengths before the write (-1: no index). False
  // when it cannot be made, or one that a write left is still there (its old bytes stay).
  bool Create(const std::string& path, std::int64_t data_length, std::int64_t index_length);
  bool IsOpen() const { return file_.IsOpen(); }
  // One write's old bytes at `offset` of the file; false when they did not reach the journal.
  bool Add(JournaledFile file, std::int64_t offset, std::string_view old);
  // The write is done, or taken back: the journal goes. False when it stays.
  bool Remove();

 private:
  RandomAccessFile file_;
  std::string path_;
  std::int64_t end_ = 0;
};

// The journal's name beside the database, for writing.
std::string JournalName(const Settings& settings, Files& files, std::string_view dbname);
// Puts back what a write that left its journal changed, and removes the journal; the caller
// holds the database's write lock. False when the journal stays: the database is half written
// and nothing may read or write it until a recovery succeeds.
bool RecoverJournal(const Settings& settings, Files& files, std::string_view dbname, int kud_access_type);
