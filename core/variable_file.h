// The session variable file: the scopes, variables and user functions of a session between
// requests, written and read byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/int_string.h"

struct Data;
struct Function;
struct Session;
struct Variable;
struct VariableTable;
struct Variables;

// The image record belongs to the images layer: it writes it through the value's picture
// (ImagePicture, core/data.h) and reads it through this, which the run links into its variables
// part (Variables::image_records).
class ImageRecordReader {
 public:
  // The image value whose record starts at `in`; null for damaged bytes.
  virtual Data* ReadImage(ByteReader& in) = 0;

 protected:
  ~ImageRecordReader() = default;
};

// The file's head is the session's `sessionkey` and a save time; reading fills `sessionkey` and
// `oldsessiontime`. The caller gives the session lifetime (the configuration's Timeout).
constexpr std::size_t kSessionKeySize = 8;
constexpr std::size_t kSaveTimeMax = 28;  // longer save times mark a damaged file

// How reading a whole file ended. The caller restarts the session unless it is VARFILE_OK.
enum VariableFileStatus { VARFILE_OK = 0, VARFILE_EXPIRED = 1, VARFILE_DAMAGED = 2 };

// Records. Writers append to `out`; readers return null (or false) for damaged bytes and never
// read past them.
void DataWriteToFile(const Data* data, std::string& out);
// Without `images` an image record is damage.
Data* DataReadFromFile(ByteReader& in, ImageRecordReader* images);
void DataWriteToFileText(const Data* data, std::string& out);
Data* DataReadFromFileText(ByteReader& in);
void VariableWriteToFile(const Variable& var, std::string& out);
void FunctionWriteToFile(const Function& function, std::string& out);
Function* FunctionReadFromFile(ByteReader& in);
void VariableTableWriteToFile(const VariableTable& vartable, std::string& out);

// The whole file from the current scope stack: key, save time (the caller's NOW on the plain
// clock), scope count, the scopes from the innermost outward, and the session's hand-over count
// when it has one.
void WriteAllVariableTablesToBuffer(Variables& vars, const Session& session, std::string_view savetime,
                                    std::string& out);
// Why the scope stack, written as `file_bytes` bytes, cannot be saved for the reader to take
// back: the first variable whose table is beyond the table bounds or whose text is longer than
// `value_limit` bytes, or scopes that would cost the load more memory than the file allows.
// Empty when every variable can be kept.
std::string UnsavableVariable(const Variables& vars, std::size_t value_limit, std::size_t file_bytes);
// Frees every scope, reads key and save time, applies the expiry test (a session lives
// `timeout_minutes`, the configuration's Timeout), rebuilds the stack. On failure the stack stays
// empty.
VariableFileStatus ReadAllVariableTablesFromBuffer(Variables& vars, Session& session, std::int64_t timeout_minutes,
                                                   std::string_view bytes);
VariableFileStatus ReadAllVariableTablesFromFile(Variables& vars, Session& session, std::int64_t timeout_minutes,
                                                 std::FILE* infile);
// The scopes at the start of `scopes` (a variable file after its save time): where they end, and
// the hand-over count saved after them (0 when none). False for damaged bytes.
bool ReadScopesExtent(std::string_view scopes, ImageRecordReader* images, std::size_t* end, std::int64_t* handcount);

// 1 while the session saved at `oldsessiontime` is alive: that minute plus the Timeout minutes
// still lies ahead of the plain clock.
int CheckTime(const Session& session, std::int64_t timeout_minutes);
int SessionTimeValid(std::string_view savetime, std::int64_t timeout_minutes, std::int64_t now);

// The head of a file, as a resumed request first reads it.
struct VariableFileHead {
  std::string key;       // the first eight bytes
  std::string savetime;  // empty when none is stored
  bool moved = false;    // the file is the stub of a session that moved to another member host
  std::string newhost;   // with `moved`: the text after "newhost=" up to its '/'
};
bool ReadVariableFileHead(std::string_view bytes, VariableFileHead* head);
// Key and save time, for a file written from another host's reply.
void WriteVariableFileHead(const Session& session, std::string_view savetime, std::string& out);
void WriteMovedSessionStub(std::string& out, std::string_view key, std::string_view membername);
