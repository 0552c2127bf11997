// Calls to another member host, as the file built-ins make them, through the link the files part
// carries (the run links the member-host client); without one every member host answers as an
// unreachable one.
#pragma once

#include <string>
#include <vector>

struct Variables;
struct Data;
struct Files;

class MemberHostLink {
 public:
  // An operation on `host`: true with the reply's first and second table (either may stay
  // null), false on failure with TAGRESULTS set by the client.
  virtual bool Call(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                    const std::vector<std::string>& fields, Data** out1, Data** out2) = 0;
  // A block of a file on `host` from `offset`, `length` bytes (0: to the end): true with the
  // block's bytes and the whole file's length, false on failure with TAGRESULTS set.
  virtual bool GetFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                       long length, std::string* block, long* filelength) = 0;

 protected:
  ~MemberHostLink() = default;
};

bool CallClusterFunc(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                     const std::vector<std::string>& fields, Data** out1, Data** out2);
bool GetClusterFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                    long length, std::string* block, long* filelength);

// The whole of a file on `host`: false as GetClusterFile, and when the bytes that came are not
// the whole file the reply says they are of (TAGRESULTS then says so).
bool GetWholeClusterFile(Variables& vars, Files& files, const std::string& host, const std::string& path,
                         std::string* bytes);

// A built-in forwarded to `host` with the path as its only field: the host's first value, or
// a new `on_failure` value ("FALSE" or "ERROR") when the call fails.
Data* ForwardToMemberHost(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                          const std::vector<std::string>& fields, const char* on_failure);
