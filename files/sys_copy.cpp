/*
 * Splits both names into host and path and picks one of four copies by which side is remote.
 * Copies between a local file and a member host move one block per call, so a large file takes
 * several calls with rising offsets. On the receiving side FirstBlock starts a temporary file,
 * LaterBlock extends it, and the block that reaches the full length renames it to the target. No
 * state is kept here between those calls: the temporary file's name and size are all that links
 * them.
 */
#include "files/sys_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/data.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "platform/file_copy.h"
#include "platform/files.h"

namespace {

Data* Failed(Variables& vars, const char* message) {
  SetTagResults(vars, "FALSE", message);
  return DataCreateError();
}

// A decimal integer after leading blanks, with an optional sign; anything else counts as 0.
long LeadingInteger(std::string_view text) { return std::strtol(std::string(text).c_str(), nullptr, 10); }

// The offset is -1 when the page gave no position or 0, so each copy that uses it must refuse
// negative values before indexing with it.
struct CopyRequest {
  ScriptName from;
  ScriptName to;
  long offset = 0;     // 0-based
  long blocksize = 0;  // 0: to the end
};

Data* RemoteToRemote(Variables& vars, Files& files, const CopyRequest& r) {
  // With both files on one host that host does the copy itself, and the bytes do not pass through
  // this process.
  if (r.from.host == r.to.host)
    return ForwardToMemberHost(vars, files, r.from.host, "syscp", {r.from.path, r.to.path}, "ERROR");
  if (r.offset != 0 || r.blocksize != 0)
    return Failed(vars, "Offset and Blocksize Not Supported When Both Files Are Remote");
  std::string bytes;
  if (!GetWholeClusterFile(vars, files, r.from.host, r.from.path, &bytes)) return DataCreateError();
  std::string length = std::to_string(bytes.size());
  // The arguments after the bytes are offset, block length and file length, in the order
  // LocalToRemote uses. Equal lengths at offset 0 mean a whole file: 500 bytes go as "0", "500",
  // "500".
  return ForwardToMemberHost(vars, files, r.to.host, "putfile", {r.to.path, bytes, "0", length, length}, "ERROR");
}

Data* LocalToRemote(const FileContext& cx, const CopyRequest& r) {
  std::string source = constructfilename(cx.settings, cx.files, r.from.local, kKudRead);
  if (source.empty()) return Failed(cx.vars, "Bad Input Filename");
  std::string bytes;
  if (!ReadWholeFile(source, bytes)) return Failed(cx.vars, "Error Opening Input File");
  long size = static_cast<long>(bytes.size());
  if (r.offset < 0) return Failed(cx.vars, "File Position Must Be 1 or More");
  // An offset equal to the size is allowed and sends an empty block; a larger one would make
  // substr throw.
  if (r.offset > size) return Failed(cx.vars, "File Position Is Past End Of Input File");
  long length = size - r.offset;
  // The block is cut at the end of the file: with 1000 bytes, offset 800 and blocksize 300, 200
  // bytes are sent. A blocksize of 0 sends all that remains.
  if (r.blocksize > 0 && r.blocksize < length) length = r.blocksize;
  std::string block = bytes.substr(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(length));
  Data* answer = ForwardToMemberHost(
      cx.vars, cx.files, r.to.host, "putfile",
      {r.to.path, block, std::to_string(r.offset), std::to_string(length), std::to_string(size)}, "ERROR");
  if (DataIsError(answer)) return answer;
  DataFree(answer);
  return DataCreateText();
}

// The first block of a file: the whole file goes straight to its name, a part to the
// temporary name.
Data* FirstBlock(Variables& vars, const std::string& target, const std::string& block, long filelength) {
  long length = static_cast<long>(block.size());
  // A block of 1000 from a file of 2500 bytes goes to the temporary name and is reported
  // INCOMPLETE. An empty file counts as whole, since 0 equals 0.
  bool whole = length == filelength;
  std::string name = whole ? target : ConstructTempFilename(target);
  if (IsDirectory(name)) return Failed(vars, "Error Opening Output File");
  if (!WriteFileReplacing(name, block)) return Failed(vars, "Error Writing Output File");
  SetCopyResults(vars, whole, length, filelength);
  return DataCreateText();
}

// A later block, written into the temporary file at its offset; the last one completes it.
Data* LaterBlock(Variables& vars, const std::string& target, const std::string& block, long offset, long filelength) {
  std::string temp = ConstructTempFilename(target);
  // Without O_CREAT the open fails when no first block has made the temporary file, so a transfer
  // cannot start in the middle.
  int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return Failed(vars, "Error Opening Output File");
  }
  // The block is accepted when offset <= current size <= end. With 1000 bytes present, 1000 more
  // at offset 1000 give end 2000; sending that block again finds size 2000 and overwrites the same
  // bytes. A size of 2500 would leave old bytes behind the block and is refused.
  long end = offset + static_cast<long>(block.size());
  // Holds the first failure, so that every outcome passes through the one close below.
  const char* refusal = nullptr;
  // A block that would leave a gap (one before it never arrived) is refused.
  if (st.st_size > end) refusal = "Output File is longer than offset+block";
  else if (st.st_size < offset || ::lseek(fd, offset, SEEK_SET) != offset)
    refusal = "Seek To Offset Failed On Output File";
  else if (!WriteAll(fd, block)) refusal = "Error Writing Output File";
  // close can report a write error that came late, so it is checked before the rename; an earlier
  // refusal keeps its message.
  if (::close(fd) != 0 && !refusal) refusal = "Error Writing Output File";
  if (refusal) return Failed(vars, refusal);
  bool complete = end == filelength;
  if (complete && !RenameReplace(temp, target)) return Failed(vars, "Rename Temp File to Permanent File Failed");
  SetCopyResults(vars, complete, end, filelength);
  return DataCreateText();
}

Data* RemoteToLocal(const FileContext& cx, const CopyRequest& r) {
  if (r.offset < 0) return Failed(cx.vars, "File Position Must Be 1 or More");
  std::string block;
  long filelength = 0;
  if (!GetClusterFile(cx.vars, cx.files, r.from.host, r.from.path, r.offset, r.blocksize, &block, &filelength))
    return DataCreateError();
  std::string target = constructfilename(cx.settings, cx.files, r.to.local, kKudWrite);
  if (target.empty()) return Failed(cx.vars, "Bad Output Filename");
  // The offset alone decides: 0 starts the file over, anything higher needs the temporary file of
  // the earlier blocks.
  if (r.offset == 0) return FirstBlock(cx.vars, target, block, filelength);
  return LaterBlock(cx.vars, target, block, r.offset, filelength);
}

Data* LocalToLocal(const FileContext& cx, const CopyRequest& r) {
  std::string source = constructfilename(cx.settings, cx.files, r.from.local, kKudRead);
  if (source.empty()) return Failed(cx.vars, "Bad Input Filename");
  std::string target = constructfilename(cx.settings, cx.files, r.to.local, kKudWrite);
  if (target.empty()) return Failed(cx.vars, "Bad Output Filename");
  // Comparing the names is not enough, as two different names can lead to one file.
  if (source == target || IsSameFile(source, target))
    return Failed(cx.vars, "Input File And Output File Cannot Be The Same");
  if (IsDirectory(target)) return Failed(cx.vars, "Error Opening Output File");
  CopyOutcome outcome = CopyFileReplacing(source, target);
  // There is no default: a new CopyFailure value without a case here would fall through and be
  // reported as success.
  switch (outcome.failure) {
    case CopyFailure::None: break;
    case CopyFailure::OpenInput: return Failed(cx.vars, "Error Opening Input File");
    case CopyFailure::OpenOutput: return Failed(cx.vars, "Error Opening Output File");
    case CopyFailure::ReadInput: return Failed(cx.vars, "Error Reading Input File");
    case CopyFailure::WriteOutput: return Failed(cx.vars, "Error Writing Output File");
  }
  SetCopyResults(cx.vars, true, outcome.bytes, outcome.bytes);
  return DataCreateText();
}

}  // namespace

// The same target gives the same name on each call, which is how a later block finds its file:
// data.zip grows as data.zip.trx.
std::string ConstructTempFilename(const std::string& oldname) { return oldname + ".trx"; }

Data* sys_cp(const FileContext& cx, std::string_view file1, std::string_view file2, std::string_view foffset,
             std::string_view inflength) {
  if (file1.empty() || file2.empty()) return Failed(cx.vars, "Missing File Parameter");
  CopyRequest r;
  r.from = SplitScriptName(cx.settings, cx.files, file1);
  r.to = SplitScriptName(cx.settings, cx.files, file2);
  if (r.from.refused() || r.to.refused())
    return Failed(cx.vars, RefusalMessage(r.from.refused() ? r.from.where : r.to.where));
  // Position "1" becomes offset 0, while an empty or non-numeric text becomes -1. A local copy
  // ignores both numbers.
  r.offset = LeadingInteger(foffset) - 1;
  r.blocksize = LeadingInteger(inflength);
  // This test comes first because the two after it look at one side only.
  if (r.from.remote() && r.to.remote()) return RemoteToRemote(cx.vars, cx.files, r);
  if (r.to.remote()) return LocalToRemote(cx, r);
  if (r.from.remote()) return RemoteToLocal(cx, r);
  return LocalToLocal(cx, r);
}
