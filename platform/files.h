// File system calls the engine needs, in the forms porting.md settles.
#pragma once

#include <string>
#include <string_view>

// Writes every byte, retrying short writes; false when the descriptor takes no more.
bool WriteAll(int fd, std::string_view content);
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes `content` completely to a temporary file beside `path`, then renames it over `path`:
// a failure leaves the old file as it was. The new file gets `mode` (less the umask).
bool WriteFileReplacing(const std::string& path, std::string_view content, unsigned mode = 0644);
// The same through the named temporary `temp`, which the caller's lock makes its own: a `temp`
// that a run which died left behind is removed first.
bool WriteFileReplacingThrough(const std::string& path, const std::string& temp, std::string_view content,
                               unsigned mode = 0644);
// The temporary file beside `path` that a replace writes first: `path`.tmp0.
std::string TemporaryNameBeside(const std::string& path);
// Opens a temporary file beside `path` for its new content; -1 when none can be created. It is
// TemporaryNameBeside(path), locked while the descriptor stays open, so the writer renames it
// into place before it closes it. One that a writer which died left (its lock went with it) is
// taken over: a killed replace leaves nothing the next replace of the file does not reuse. When
// a live writer holds it, the name is `path`.tmp<process number>. *name is the one opened.
int OpenTemporaryBeside(const std::string& path, unsigned mode, std::string* name);
// Removes from `dir` the temporary files that writers which died left: held ones no process
// holds, and those named after processes that no longer exist.
void RemoveStaleTemporariesIn(const std::string& dir);
// Creates `path` only when no file of that name exists, and writes `content` into it; a failed
// write removes it again.
enum class NewFileResult { kWritten, kExists, kOpenFailed, kWriteFailed };
NewFileResult WriteNewFile(const std::string& path, std::string_view content, unsigned mode = 0644);
bool IsRegularFile(const std::string& path);
// What a look at a name found: a regular file; none (the system says there is no such name, or
// the name is no regular file's); or no answer, when the look failed any other way (too many
// files open, a failing device, a refusal): a file may well be there.
enum class Presence { kFile, kNone, kUnknown };
// The one judgement of a look, an open or a read of a name that failed with `error`: the file
// is absent only when the system says so.
Presence PresenceAfterFailure(int error);
// One stat of the name, judged so.
Presence FilePresence(const std::string& path);
bool IsDirectory(const std::string& path);
// Something other than a regular file has the name: a directory, a link that leads nowhere.
bool IsNameOfNoFile(const std::string& path);
// Removes what has the name: a file, a link, an empty directory.
bool RemoveName(const std::string& path);
// Both names exist and are the same file (one inode).
bool IsSameFile(const std::string& a, const std::string& b);
// Whether two files hold the same bytes, the looks judged as PresenceAfterFailure judges them:
// false when a look or a read could not tell, else *same says (a name that is not there holds
// nothing the other does).
bool LookSameBytes(const std::string& a, const std::string& b, bool* same);
// Fails when `to` exists (locks are taken this way).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Whether `path` names the very file `fd` has open.
bool IsSameFile(const std::string& path, int fd);
// Removes `path` only while it is still the file `fd` has open: the name is moved aside first
// and put back when it turned out to name another file by then.
bool RemoveIfSameFile(const std::string& path, int fd);
// Replaces `to` in one step; across file systems copies, syncs and removes `from`.
bool RenameReplace(const std::string& from, const std::string& to);
// Gives the file `from` the second name `to`, which must not exist; across file systems, or
// where the file system has no links, `to` becomes a whole copy. False with `to` as it was.
bool LinkOrCopy(const std::string& from, const std::string& to);
// The file's modification time in nanoseconds, -1 when it does not exist.
long long ModificationStamp(const std::string& path);
