// A file written in pieces that takes the place of its target only once it is complete.
#pragma once

#include <string>
#include <string_view>

// Writes go to a temporary file beside the target; Commit renames it over the target. Dropped
// without a successful Commit, the temporary file is removed and the target is untouched.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the temporary file could not be created.
  bool is_open() const { return fd_ >= 0; }
  // False on a failed or short write; later writes and Commit then fail too.
  bool Write(std::string_view bytes);
  bool Commit();
  // The temporary file's name.
  const std::string& temporary() const { return temp_; }

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};
