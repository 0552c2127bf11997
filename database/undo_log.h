// Writes over a database's bytes that a refused operation takes back, so that an operation
// answering FALSE leaves the files as they were. Records appended past the counted ones need
// no taking back: they are no records until the header counts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/random_access_file.h"

class UndoLog {
 public:
  // Writes `bytes` at `offset` over `old`, the bytes the caller knows are there; false when the
  // write fails. A failed write is taken back too: it may have written part of its bytes.
  bool Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes, std::string old);
  // The same, the old bytes read first; false when they cannot be read (nothing written then).
  bool Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes);
  // Puts every write's old bytes back, newest first, and forgets them. Overwriting bytes that
  // are there takes no new space, so a full disk or a file-size limit does not stop it.
  void Undo();

 private:
  struct Written {
    RandomAccessFile* file;
    std::int64_t offset;
    std::string old;
  };
  std::vector<Written> written_;
};
