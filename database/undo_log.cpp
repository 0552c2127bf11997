#include "database/undo_log.h"

#include <utility>

bool UndoLog::Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes, std::string old) {
  written_.push_back({&file, offset, std::move(old)});
  return file.WriteAt(offset, bytes.data(), bytes.size());
}

bool UndoLog::Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes) {
  std::string old(bytes.size(), '\0');
  if (!file.ReadAt(offset, old.data(), old.size())) return false;
  return Write(file, offset, bytes, std::move(old));
}

void UndoLog::Undo() {
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) it->file->WriteAt(it->offset, it->old.data(), it->old.size());
  written_.clear();
}
