// A file read and written at explicit offsets (the database's data and index files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RandomAccessFile {
 public:
  enum Mode {
    kRead,      // existing file, reading only
    kUpdate,    // existing file, reading and writing
    kCreate,    // reading and writing, created when missing, kept when present
    kTruncate,  // reading and writing, created or emptied
  };
  RandomAccessFile() = default;
  ~RandomAccessFile() { Close(); }
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  RandomAccessFile(RandomAccessFile&& other) noexcept
      : fd_(other.fd_),
        readahead_(other.readahead_),
        device_(other.device_),
        inode_(other.inode_),
        seen_size_(other.seen_size_) {
    other.fd_ = -1;
  }
  // Takes the other's descriptor; the read-ahead window of neither is kept.
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;

  // False with errno telling why (EISDIR for a name that is no regular file's).
  bool Open(const std::string& path, Mode mode);
  // A new empty file of no name in the folder `dir`, for reading and writing, gone once closed
  // (or the process ends).
  bool OpenTemporaryIn(const std::string& dir);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether `path` still names the file opened (one stat): false once it was removed, renamed
  // away or replaced by another file.
  bool StillNamedBy(const std::string& path);
  // The size Open or the last StillNamedBy that held saw, from the same look-up (-1 unknown):
  // what Size() would have said then, without a call of its own.
  std::int64_t SeenSize() const { return seen_size_; }

  // Exactly n bytes at offset; false on a short read or an error.
  bool ReadAt(std::int64_t offset, void* buffer, std::size_t n) const;
  // Small reads that follow each other closely (a scan of records, gaps up to an eighth of the
  // window) are served from a window of this many bytes read ahead of them; 0 turns it off.
  // Writes, Open and Close drop the window.
  void SetReadAhead(std::size_t bytes);
  // Reads n bytes at offset into the window, in place of what it held: a search that narrows
  // to one piece of the file reads it once for the reads inside it that follow (with a
  // read-ahead set). False on a short read or an error, the window then dropped.
  bool FillWindow(std::int64_t offset, std::size_t n) const;
  // Up to n bytes; the count read, -1 on an error.
  long ReadSome(std::int64_t offset, void* buffer, std::size_t n) const;
  bool WriteAt(std::int64_t offset, const void* buffer, std::size_t n);
  // Cuts the file to `length` bytes (or extends it with zeros); false on an error.
  bool Truncate(std::int64_t length);
  // -1 when the size cannot be read.
  std::int64_t Size() const;

 private:
  bool ReadAhead(std::int64_t offset, void* buffer, std::size_t n) const;
  void DropWindow() const;
  void WindowRoom(std::size_t n) const;

  int fd_ = -1;
  std::size_t readahead_ = 0;
  unsigned long long device_ = 0, inode_ = 0;  // of the open file
  std::int64_t seen_size_ = -1;
  mutable std::string window_;  // its first window_size_ bytes are the window
  mutable std::size_t window_size_ = 0;
  mutable std::int64_t window_at_ = -1;  // file offset of window_[0]; -1: no window
  mutable std::int64_t last_end_ = -1;   // where the last read ended
};

// Removes a file; true when it is gone afterwards.
bool RemoveFile(const std::string& path);
