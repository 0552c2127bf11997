/*
 * Each write leaves its old bytes in written_, and each file touched may leave its length in
 * lengths_; these two lists are what an undo works from. PutBack replays the first backwards, then
 * cuts the files to the second. Undo and Commit both end by emptying the lists, so the object can
 * serve another operation.
 */
#include "database/undo_log.h"

#include <utility>

void UndoLog::KeepLength(RandomAccessFile& file) {
  const std::int64_t length = file.SeenSize() >= 0 ? file.SeenSize() : file.Size();
  if (length >= 0) lengths_.emplace_back(&file, length);
}

bool UndoLog::StartJournal(const std::string& path, RandomAccessFile& data, RandomAccessFile* index) {
  const std::int64_t data_length = data.Size(), index_length = index ? index->Size() : -1;
  if (data_length < 0 || (index && index_length < 0) || !journal_.Create(path, data_length, index_length)) return false;
  lengths_.emplace_back(&data, data_length);
  if (index) lengths_.emplace_back(index, index_length);
  journaled_data_ = &data;
  return true;
}

bool UndoLog::Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes, std::string old) {
  // The old bytes go to the journal, then to written_, and only then is the file changed, so a
  // write that stops half way can already be undone.
  if (journal_.IsOpen() &&
      !journal_.Add(&file == journaled_data_ ? JournaledFile::kData : JournaledFile::kIndex, offset, old))
    return false;
  written_.push_back({&file, offset, std::move(old)});
  return file.WriteAt(offset, bytes.data(), bytes.size());
}

bool UndoLog::Write(RandomAccessFile& file, std::int64_t offset, std::string_view bytes) {
  std::string old(bytes.size(), '\0');
  if (!file.ReadAt(offset, old.data(), old.size())) return false;
  return Write(file, offset, bytes, std::move(old));
}

void UndoLog::Undo() { PutBack(); }

void UndoLog::UndoLeavingLengths(const std::string& journal) {
  // PutBack empties lengths_, so the copy is what the journal is made from.
  const auto lengths = lengths_;
  if (PutBack() || journal_.IsOpen() || lengths.empty()) return;
  journal_.Create(journal, lengths.front().second, lengths.size() > 1 ? lengths[1].second : -1);
}

bool UndoLog::PutBack() {
  bool back = true;
  // Newest first matters where writes overlap: a byte changed from A to B to C goes back to B,
  // then to A.
  for (auto it = written_.rbegin(); it != written_.rend(); ++it)
    back = it->file->WriteAt(it->offset, it->old.data(), it->old.size()) && back;
  for (const auto& [file, length] : lengths_) back = (file->Size() <= length || file->Truncate(length)) && back;
  written_.clear();
  lengths_.clear();
  // What could not be put back here the next lock puts back from the journal.
  if (back) journal_.Remove();
  return back;
}

bool UndoLog::Commit() {
  // Removing the journal is what makes the writes final; while it exists, the old bytes can still
  // be put back.
  if (journal_.Remove()) {
    written_.clear();
    lengths_.clear();
    return true;
  }
  Undo();
  return false;
}
