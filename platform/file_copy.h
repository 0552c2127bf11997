// Copying a file under the replace-a-file rule: the new content is written fully beside the
// target and renamed over it, so a failed copy leaves the target as it was.
#pragma once

#include <string>

enum class CopyFailure { None, OpenInput, OpenOutput, ReadInput, WriteOutput };

struct CopyOutcome {
  CopyFailure failure = CopyFailure::None;
  long bytes = 0;  // bytes copied
  bool ok() const { return failure == CopyFailure::None; }
};

// Copies the regular file `from` onto `to`; the temporary file is gone again on failure.
CopyOutcome CopyFileReplacing(const std::string& from, const std::string& to);
