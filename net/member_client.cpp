#include "net/member_client.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "core/cluster_text.h"
#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/system_values_text.h"
#include "files/tag_results.h"
#include "library/base64.h"
#include "library/delimited_files.h"
#include "net/http_client.h"
#include "net/net_context.h"
#include "settings/config.h"

namespace {

constexpr std::string_view kOk = "vdataOK";
constexpr long kReplyLimit = 10000000;
constexpr long kCallSeconds = 180;
constexpr long kBlockSeconds = 60;
constexpr std::size_t kFields = 7;
// The last body positions (counted from 0) the two length fields of a block reply may reach.
constexpr std::size_t kBlockLengthEnd = 20;
constexpr std::size_t kFileLengthEnd = 30;
// A file-write reply is split into at most this many pieces.
constexpr std::size_t kMaxPieces = 999;

void Log(Errors& errors, const std::string& message) { ErrorLog(errors, "cluster.txt", message); }

bool Fail(Variables& vars, Errors& errors, const std::string& message) {
  SetTagResults(vars, "FALSE", message);
  Log(errors, message);
  return false;
}

bool NoMemberFile(Variables& vars, Errors& errors, const std::string& host) {
  return Fail(vars, errors, "Bad or Missing Config file for remote host " + host);
}

// The text after "vdataOK" of a file-write reply, split at its blanks: "TRUE" and the pieces in
// row 1, "OK" under "TRUE".
void SetWriteResults(Variables& vars, std::string_view rest) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < rest.size() && pieces.size() < kMaxPieces;) {
    std::size_t end = rest.find(' ', at);
    if (end == std::string_view::npos) end = rest.size();
    if (end > at) pieces.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  Data* table = DataSetRowsAndCols(DataCreateText(), 1 + static_cast<int>(pieces.size()), 2);
  DataPutIndex(table, 0, 0, "TRUE");
  DataPutIndex(table, 0, 1, "OK");
  for (std::size_t i = 0; i < pieces.size(); ++i) DataPutIndex(table, 1 + static_cast<int>(i), 0, pieces[i]);
  PutData(vars, "TAGRESULTS", table);
  DataFreeIfNecessary(table);
}

long FieldNumber(const std::vector<std::string>& sent, std::size_t i) {
  return i < sent.size() ? std::strtol(sent[i].c_str(), nullptr, 10) : 0;
}

// Whether a file-write reply says the host kept the whole block of `sent` (file name, data,
// offset, length, total): "COMPLETE" with the file's length twice once the file is whole,
// "INCOMPLETE" with the block's end and the file's length before. An append is kept when the
// file is at least as long as the block afterwards.
bool KeptWholeBlock(std::string_view rest, const std::string& reqtype, const std::vector<std::string>& sent) {
  long block = sent.size() > 1 ? static_cast<long>(sent[1].size()) : 0;
  if (reqtype == "appfile") {
    constexpr std::string_view kComplete = "COMPLETE ";
    if (rest.substr(0, kComplete.size()) != kComplete) return false;
    std::string_view numbers = rest.substr(kComplete.size());
    std::string_view length = numbers.substr(0, numbers.find(' '));
    long n = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    return !length.empty() && ec == std::errc() && end == length.data() + length.size() && n >= block &&
           numbers == std::string(length) + " " + std::string(length);
  }
  long offset = FieldNumber(sent, 2), total = FieldNumber(sent, 4);
  if (offset < 0 || block > total - offset) return false;
  long reached = offset + block;
  std::string expected = reached == total ? "COMPLETE " + std::to_string(total) + " " + std::to_string(total)
                                          : "INCOMPLETE " + std::to_string(reached) + " " + std::to_string(total);
  return rest == expected;
}

// Decimal digits from `*at` up to the next '-', none of them past body position `last`; *at
// ends after the '-'. False for anything else, or a number too large for a long.
bool LengthField(std::string_view body, std::size_t* at, std::size_t last, long* value) {
  std::size_t start = *at;
  std::size_t i = start;
  for (; i < body.size() && body[i] != '-'; ++i)
    if (body[i] < '0' || body[i] > '9' || i > last) return false;
  if (i >= body.size()) return false;
  *value = 0;
  if (i > start && std::from_chars(body.data() + start, body.data() + i, *value).ec != std::errc()) return false;
  *at = i + 1;
  return true;
}

}  // namespace

std::string MemberHostUrl(const Settings& settings, Files& files, Errors& errors, const std::string& host) {
  // The host's name becomes part of a file name.
  if (!IsSafeHostName(host)) return "";
  SkipSandbox engine_file(files);
  std::string path = constructfilename(settings, files, "/system/conf/" + host + ".mbr", kKudRead);
  if (path.empty()) return "";
  bool ok = false;
  Data* table = ReadDelimitedTable(errors, path, ",", nullptr, &ok);
  std::string url = ok && table->cols >= 4 ? table->first() : "";
  DataFree(table);
  return url;
}

bool ReadOperationReply(Variables& vars, Errors& errors, std::string_view body, const std::string& reqtype,
                        const std::vector<std::string>& sent, const std::string& url, Data** out1, Data** out2) {
  *out1 = nullptr;
  *out2 = nullptr;
  if (body.size() < kOk.size()) return Fail(vars, errors, "Remote host returned < 8 chars " + url);
  if (body.substr(0, kOk.size()) != kOk)
    return Fail(vars, errors, "Remote host " + url + " returned " + std::string(Excerpt(body)));
  std::string_view rest = body.substr(kOk.size());
  if (reqtype == "putfile" || reqtype == "appfile") {
    // A write is done only when the host says it kept all of it.
    if (!KeptWholeBlock(rest, reqtype, sent))
      return Fail(vars, errors, "Remote host " + url + " returned " + std::string(Excerpt(body)));
    SetWriteResults(vars, rest);
    return true;
  }
  std::size_t at = kOk.size();
  std::size_t spare_cells = kClusterSpareCells;
  Data** outs[] = {out1, out2};
  const char* marks[] = {"var1", "var2"};
  auto refuse = [&](const std::string& why) {
    for (Data** out : outs) {
      if (*out) DataFree(*out);
      *out = nullptr;
    }
    return Fail(vars, errors, "Remote host " + url + why);
  };
  for (int i = 0; i < 2; ++i) {
    if (body.substr(at, 4) != marks[i]) break;
    at += 4;
    *outs[i] = DataReadFromClusterText(body, &at, &spare_cells);
    if (!*outs[i]) return refuse(" returned a damaged table");
  }
  if (at != body.size()) return refuse(" returned more than its tables");
  SetTagResults(vars, "TRUE", "");
  return true;
}

bool ReadBlockReply(Variables& vars, Errors& errors, std::string_view body, const std::string& url, std::string* block,
                    long* filelength) {
  if (body.size() < kOk.size()) return Fail(vars, errors, "Remote host " + url + " returned < 8 chars");
  if (body.substr(0, kOk.size()) != kOk)
    return Fail(vars, errors, "Remote host " + url + " returned " + std::string(Excerpt(body)));
  std::size_t at = kOk.size();
  long length = 0;
  long total = 0;
  if (!LengthField(body, &at, kBlockLengthEnd, &length))
    return Fail(vars, errors, "Remote host " + url + " returned bad block length");
  // A block longer than the file it comes from is as damaged as a bad number.
  if (!LengthField(body, &at, kFileLengthEnd, &total) || length > total)
    return Fail(vars, errors, "Remote host " + url + " returned bad file length");
  if (body.size() - at < static_cast<std::size_t>(length))
    return Fail(vars, errors, "Remote host " + url + " failed to return full file length");
  block->assign(body.substr(at, static_cast<std::size_t>(length)));
  *filelength = total;
  return true;
}

bool MemberHostCall(const NetContext& cx, const std::string& host, const std::string& reqtype,
                    const std::vector<std::string>& fields, Data** out1, Data** out2) {
  *out1 = nullptr;
  *out2 = nullptr;
  std::string base = MemberHostUrl(cx.settings, cx.files, cx.errors, host);
  if (base.empty()) return NoMemberFile(cx.vars, cx.errors, host);
  HttpRequest request;
  request.url = base + "/req";
  request.method = "POST";
  request.headers = "Content-Type: application/x-www-form-urlencoded";
  request.maxsize = kReplyLimit;
  request.maxtime = kCallSeconds;
  request.data = "host=" + FormEncode(cx.settings.config.MemberName) + "&type=" + FormEncode(reqtype);
  for (std::size_t i = 0; i < kFields; ++i)
    request.data += "&p" + std::to_string(i + 1) + "=" + (i < fields.size() ? Encode64(fields[i], false) : "");
  HttpReply reply = NetWebMemberCall(cx.vars, cx.net, request);
  if (!reply.ok) {
    // The client's own table stays in TAGRESULTS.
    Log(cx.errors, "Cluster function call failed in NETWEB: " + request.url + " (" + reply.message + ")");
    return false;
  }
  return ReadOperationReply(cx.vars, cx.errors, reply.body(), reqtype, fields, request.url, out1, out2);
}

bool MemberHostGetFile(const NetContext& cx, const std::string& host, const std::string& path, long offset, long length,
                       std::string* block, long* filelength) {
  std::string base = MemberHostUrl(cx.settings, cx.files, cx.errors, host);
  if (base.empty()) return NoMemberFile(cx.vars, cx.errors, host);
  HttpRequest request;
  request.url = base + "/req?host=" + FormEncode(cx.settings.config.MemberName) +
                "&type=getfile&path=" + FormEncode(path) + "&ioffset=" + std::to_string(offset) +
                "&ilength=" + std::to_string(length);
  request.method = "GET";
  request.maxsize = kReplyLimit;
  request.maxtime = kBlockSeconds;
  HttpReply reply = NetWebMemberCall(cx.vars, cx.net, request);
  if (!reply.ok) {
    Log(cx.errors, "Cluster get file failed in NETWEB: " + request.url);
    return false;
  }
  return ReadBlockReply(cx.vars, cx.errors, reply.body(), request.url, block, filelength);
}
