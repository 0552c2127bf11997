// The setup program's file helpers. A failure ends the step with the failure page's number
// (Fail): 8 an input that does not open, 9 an output, 10 a write, 11 a read.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

bool FileExists(const std::string& filename);
bool DirectoryPresent(const std::string& dirname);
// Makes the directory when it is missing; true when it then exists and takes a probe file.
bool CheckSysDir(const std::string& dirname);
// Copies infile onto outfile (replaced only once the copy is complete), with the execute bits
// when `program`.
void mycp(const std::string& infile, const std::string& outfile, bool program = false);
// Writes the text as the whole file.
void myecho(std::string_view datastring, const std::string& filename);
// The first 4096 bytes of the file.
std::string FileGetContents(const std::string& infile);
void fix_slashes(std::string& str);
std::string WithSlashes(std::string_view str);
// The directory part of a path (up to its last '/'), and the name after it.
std::string DirectoryOf(std::string_view path);
std::string LastComponent(std::string_view path);
// An absolute path without "." or ".." steps, empty components or control characters.
bool IsPlainAbsolutePath(std::string_view path);
// The path without a trailing '/' (the root stays "/").
std::string WithoutTrailingSlash(std::string path);
// Removes a directory and everything below it (links are removed, not followed).
void RemoveTree(const std::string& path);

}  // namespace norvane
