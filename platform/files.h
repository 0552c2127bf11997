// File system calls the engine needs, in the forms porting.md settles.
#pragma once

#include <string>
#include <string_view>

// Writes every byte, retrying short writes; false when the descriptor takes no more.
bool WriteAll(int fd, std::string_view content);
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes `content` completely to a temporary file beside `path`, then renames it over `path`:
// a failure leaves the old file as it was.
bool WriteFileReplacing(const std::string& path, std::string_view content);
// A name of the temporary file beside `path` that belongs to this process.
std::string TemporaryNameBeside(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
// Both names exist and are the same file (one inode).
bool IsSameFile(const std::string& a, const std::string& b);
// Fails when `to` exists (locks are taken this way).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Replaces `to` in one step; across file systems copies, syncs and removes `from`.
bool RenameReplace(const std::string& from, const std::string& to);
