// The member-host client: operations and file blocks asked of another member host at its /req,
// and the replies read back. Every failure leaves "FALSE" and its message in TAGRESULTS and one
// entry in the log cluster.txt; none ends the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Variables;
struct Data;
struct NetContext;
struct Settings;
struct Files;
struct Errors;

// The base URL of `host`'s engine: row 1, column 1 of its member-host file, which must have at
// least 4 columns. Empty for a host with no usable file (or a name that is no host name).
std::string MemberHostUrl(const Settings& settings, Files& files, Errors& errors, const std::string& host);

// An operation of type `reqtype` with up to seven fields: true with the reply's first and second
// table (either may stay null), false on failure.
bool MemberHostCall(const NetContext& cx, const std::string& host, const std::string& reqtype,
                    const std::vector<std::string>& fields, Data** out1, Data** out2);

// The block of `path` on `host` from `offset`, `length` bytes (0: to the end): true with the
// block's bytes and the whole file's length, false on failure.
bool MemberHostGetFile(const NetContext& cx, const std::string& host, const std::string& path, long offset, long length,
                       std::string* block, long* filelength);

// The readers of a reply body; `url` names the request in messages, `sent` the fields the
// operation sent (a write's reply must say it kept all of them).
bool ReadOperationReply(Variables& vars, Errors& errors, std::string_view body, const std::string& reqtype,
                        const std::vector<std::string>& sent, const std::string& url, Data** out1, Data** out2);
bool ReadBlockReply(Variables& vars, Errors& errors, std::string_view body, const std::string& url, std::string* block,
                    long* filelength);
