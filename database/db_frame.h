// The frame every database built-in runs around its core operation: name checks, handles,
// member hosts, the lock, a fresh results table and its fallback message.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "database/db_context.h"

struct Data;

enum class DbLockKind { kWrite, kRead, kNone };

struct DbFrame {
  const char* reqtype;  // member-host request type
  DbLockKind lock;
  const char* fallback;    // the message of a core that failed without wording one
  bool drop_lock = false;  // the lock file goes after every run (the database itself may be gone)
  bool counted = false;    // a failed core's table holds "0" at (1,0), where a success's count stands
};

// Follows a "$" handle, and a short chain of them, to the database name it stands for; false
// with the message in errors when a handle is undefined or leads to no name.
bool ResolveDatabaseHandles(const DbContext& cx, std::string* name);

// An argument's first cell; the empty text for a missing or non-text value.
const std::string& DbText(const Data* value);

// A results table ["FALSE"; message]: a refusal before any core runs, or the frame's answer
// for a core that failed.
Data* DbFalseTable(std::string_view message);
void DbSetTrue(Data* table);
// The answer of a core whose success is ["TRUE"; "OK"]; `ok` passed on.
bool DbAnswer(bool ok, Data* table);

// A core fills the table only on success; it answers false with its message worded into the
// errors handed down, and the frame makes the FALSE table.
using DbCore = std::function<bool(const std::string& path, Data* table)>;
using DbRemote = std::function<void(Data* second)>;
// Fills p2..p7 of a member-host request; false with the refusal in the frame's errors when none
// can be sent.
using DbRequest = std::function<bool(std::array<std::string, 6>& fields)>;

// Runs the frame. The run's message is cleared first, so that a failure shows its own message or
// none. `core` gets the local path and an empty table and answers true with the table filled, or
// false with the message in errors, from which the frame makes ["FALSE"; message] (the fallback
// when the core worded none); the lock's failure is answered from errors too.
// `remote` (may be empty) sees the reply's second table of a member-host call. The answer is a
// new results table.
Data* RunDatabaseFrame(const DbContext& cx, const Data* dbname, const DbFrame& frame, const DbRequest& request,
                       const DbCore& core, const DbRemote& remote = {});
// The same with fixed request fields p2..p7.
Data* RunDatabaseFrame(const DbContext& cx, const Data* dbname, const DbFrame& frame,
                       const std::array<std::string, 6>& fields, const DbCore& core, const DbRemote& remote = {});

// A member-host reply's second table of two rows: each column's name (row 0) becomes a local
// variable holding row 1.
void SetVariablesFromRemoteRecord(Variables& vars, const Data* second);
