// Calls to another member host, as the file built-ins make them. The member-host client wires
// the two calls at start-up; until it does, every member host answers as an unreachable one.
#pragma once

#include <string>
#include <vector>

struct Variables;
struct Data;
struct Files;

struct MemberHostCalls {
  // An operation on `host`: 0 with the reply's first and second table (either may stay null),
  // -1 on failure with TAGRESULTS set by the client.
  int (*call)(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
              const std::vector<std::string>& fields, Data** out1, Data** out2) = nullptr;
  // A block of a file on `host` from `offset`, `length` bytes (0: to the end): the block's
  // length with its bytes and the whole file's length, or -1 on failure.
  long (*get_file)(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                   long length, std::string* block, long* filelength) = nullptr;
};

extern MemberHostCalls member_host_calls;

int CallClusterFunc(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                    const std::vector<std::string>& fields, Data** out1, Data** out2);
long GetClusterFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                    long length, std::string* block, long* filelength);

// A built-in forwarded to `host` with the path as its only field: the host's first value, or
// a new `on_failure` value ("FALSE" or "ERROR") when the call fails.
Data* ForwardToMemberHost(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                          const std::vector<std::string>& fields, const char* on_failure);
