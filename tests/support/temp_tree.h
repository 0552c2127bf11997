// A scratch directory for tests that need files on disk; removed with everything in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Construction makes a uniquely named directory, and the methods resolve their relative names
// beneath it through Path.
class TempTree {
 public:
  TempTree() {
    // A writable array, since mkdtemp overwrites the six X's in place.
    char pattern[] = "/tmp/karvis-test-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~TempTree() {
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy's destructor would delete the directory the other still uses.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes a file, making the directories it needs.
  void Write(std::string_view relative, std::string_view content) const {
    std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes as this statement ends, so Read can follow at once; earlier
    // content is replaced.
    std::ofstream(path, std::ios::binary) << content;
  }
  void MakeDir(std::string_view relative) const { std::filesystem::create_directories(Path(relative)); }
  // A missing file reads as "", just like an empty one; Exists tells them apart.
  std::string Read(std::string_view relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view relative) const { return std::filesystem::exists(Path(relative)); }

 private:
  std::string root_;
};
