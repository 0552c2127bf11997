// Writes over a database's bytes that a refused operation takes back, so that an operation
// answering FALSE leaves the files as they were. Records appended past the counted ones are no
// records until the header counts them; the files' lengths kept are put back all the same.
// With a journal the old bytes reach <db>.jnl before each write, so that a run killed part way
// is taken back too, by the next built-in that locks the database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/db_journal.h"
#include "platform/random_access_file.h"

class UndoLog {
 public:
  // Keeps the file's length as the open or the last check of its name saw it: Undo cuts off
  // what was appended past it.
  void KeepLength(RandomAccessFile& file);
  // Journals the writes to the data file and the index (null: none), keeping their lengths;
  // false when the journal cannot be made (nothing written then).
  bool StartJournal(const std::string& path, RandomAccessFile& data, RandomAccessFile* index);
  // Writes `bytes` at `offset` over `old`, the bytes the caller knows are there; false when the
  // write fails. A failed write is taken back too: it may have written part of its bytes.
  bool Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes, std::string old);
  // The same, the old bytes read first; false when they cannot be read (nothing written then).
  bool Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes);
  // Puts every write's old bytes back, newest first, and the lengths kept, and forgets them;
  // the journal goes. Overwriting bytes that are there takes no new space, so a full disk or a
  // file-size limit does not stop it.
  void Undo();
  // Undo for writes without a journal: when a length cannot be put back, a journal of the
  // lengths kept (the first is the data file's) is left at `journal`, and the next lock cuts the
  // files from it.
  void UndoLeavingLengths(const std::string& journal);
  // The writes are done: the journal goes. False, everything taken back, when it cannot.
  bool Commit();

 private:
  // Undo; false when something could not be put back.
  bool PutBack();
  struct Written {
    RandomAccessFile* file;
    std::int64_t offset;
    std::string old;
  };
  std::vector<Written> written_;
  std::vector<std::pair<RandomAccessFile*, std::int64_t>> lengths_;
  Journal journal_;
  RandomAccessFile* journaled_data_ = nullptr;
};
