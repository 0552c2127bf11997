/*
 * Wraps file calls for the install steps with two ways of reporting: mycp, myecho and
 * FileGetContents end the step through Fail, while CheckSysDir and the tests return false and
 * leave the error number to the caller. DirectoryOf and LastComponent split at '/' alone, so
 * backslashes have to be turned by WithSlashes beforehand.
 */
#include "setup/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/path_fold.h"
#include "platform/directories.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "setup/setup_error.h"

namespace norvane {

bool FileExists(const std::string& filename) { return IsRegularFile(filename); }

bool DirectoryPresent(const std::string& dirname) { return IsDirectory(dirname); }

// The result of mkdir is not looked at because the second test decides, so a directory that
// another process made meanwhile counts as success. Only the last component is made; a missing
// parent gives false.
bool CheckSysDir(const std::string& dirname) {
  if (!DirectoryPresent(dirname)) mkdir(dirname.c_str(), 0755);
  if (!DirectoryPresent(dirname)) return false;
  std::string probe = dirname + "/" + std::to_string(getpid()) + ".t";
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  std::remove(probe.c_str());
  return true;
}

void mycp(const std::string& infile, const std::string& outfile, bool program) {
  CopyOutcome copied = CopyFileReplacing(infile, outfile);
  switch (copied.failure) {
    case CopyFailure::None: break;
    // The failing cases carry no break: they rely on Fail not returning, or control would run into
    // the next case.
    case CopyFailure::OpenInput: Fail(8, "Cannot open " + infile);
    case CopyFailure::OpenOutput: Fail(9, "Cannot create " + outfile);
    case CopyFailure::WriteOutput: Fail(10, "Cannot write " + outfile);
    case CopyFailure::ReadInput: Fail(11, "Cannot read " + infile);
  }
  if (program && chmod(outfile.c_str(), 0755) != 0) Fail(9, "Cannot make " + outfile + " executable");
}

void myecho(std::string_view datastring, const std::string& filename) {
  std::FILE* f = std::fopen(filename.c_str(), "wb");
  if (!f) Fail(9, "Cannot create " + filename);
  bool ok = std::fwrite(datastring.data(), 1, datastring.size(), f) == datastring.size();
  // Buffered bytes may be written out only here, so a full disk can show first in fclose.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) Fail(10, "Cannot write " + filename);
}

std::string FileGetContents(const std::string& infile) {
  std::FILE* f = std::fopen(infile.c_str(), "rb");
  if (!f) Fail(8, "Cannot open " + infile);
  std::string text(4096, '\0');
  std::size_t got = std::fread(text.data(), 1, text.size(), f);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) Fail(11, "Cannot read " + infile);
  text.resize(got);
  return text;
}

void fix_slashes(std::string& str) {
  for (char& c : str)
    if (c == '\\') c = '/';
}

std::string WithSlashes(std::string_view str) {
  std::string out(str);
  fix_slashes(out);
  return out;
}

std::string DirectoryOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // "/cgi/setup" gives "/cgi", while "/setup" keeps its one slash and gives "/".
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string LastComponent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsPlainAbsolutePath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  // Trailing slashes go first, so the search for "//" lets "/srv//" through but refuses
  // "/srv//www".
  std::string trimmed = WithoutTrailingSlash(std::string(path));
  if (trimmed.find("//") != std::string::npos) return false;
  return FoldParentSteps(trimmed) == trimmed && trimmed.find("/./") == std::string::npos;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void RemoveTree(const std::string& path) {
  if (IsDirectoryNotLink(path)) {
    std::vector<std::string> names;
    if (ReadDirectoryNames(path, &names))
      for (const std::string& name : names) RemoveTree(path + "/" + name);
    // rmdir takes only an empty directory, hence the children first; failures are ignored and
    // leave the rest in place.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace norvane
