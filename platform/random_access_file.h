// A file read and written at explicit offsets (the database's data and index files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RandomAccessFile {
 public:
  enum Mode {
    kRead,       // existing file, reading only
    kUpdate,     // existing file, reading and writing
    kCreate,     // reading and writing, created when missing, kept when present
    kTruncate,   // reading and writing, created or emptied
  };
  RandomAccessFile() = default;
  ~RandomAccessFile() { Close(); }
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  RandomAccessFile(RandomAccessFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

  bool Open(const std::string& path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Exactly n bytes at offset; false on a short read or an error.
  bool ReadAt(std::int64_t offset, void* buffer, std::size_t n) const;
  // Up to n bytes; the count read, -1 on an error.
  long ReadSome(std::int64_t offset, void* buffer, std::size_t n) const;
  bool WriteAt(std::int64_t offset, const void* buffer, std::size_t n);
  // -1 when the size cannot be read.
  std::int64_t Size() const;
  bool Sync();

 private:
  int fd_ = -1;
};

// Removes a file; true when it is gone afterwards.
bool RemoveFile(const std::string& path);
