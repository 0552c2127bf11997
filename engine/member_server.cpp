#include "engine/member_server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/cluster_text.h"
#include "core/data.h"
#include "core/errors.h"
#include "core/int_string.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variable_file.h"
#include "core/variables.h"
#include "database/db_builtins.h"
#include "database/db_export.h"
#include "database/db_frame.h"
#include "database/db_header.h"
#include "database/db_import.h"
#include "engine/config_lists.h"
#include "engine/engine_state.h"
#include "engine/form_input.h"
#include "engine/handed_stub.h"
#include "engine/history.h"
#include "engine/run_deadline.h"
#include "engine/session_fetch.h"
#include "engine/session_lock.h"
#include "engine/url_token.h"
#include "files/directories.h"
#include "files/file_move.h"
#include "files/file_tests.h"
#include "files/listing.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/sys_copy.h"
#include "files/tree_repair.h"
#include "language/run.h"
#include "library/base64.h"
#include "library/delimited_files.h"
#include "platform/files.h"
#include "platform/link_resolve.h"
#include "platform/owner_only.h"
#include "settings/config.h"

namespace {

constexpr const char* kErrorHead = "Content-type: Unknown/cgi\n\n";
constexpr std::size_t kPiece = 2048;

// A caller's name longer than this fits no member-host file's path: its field is not read further
// before the caller is admitted.
constexpr std::size_t kCallerFieldMax = 512;
// The most of a body read before its caller is admitted: a member host sends its name first, so a
// body without it within these bytes is refused as one without a name.
constexpr std::size_t kBeforeAdmission = 2 * kCallerFieldMax;

// Where the first field named "host" ends in `text`, looking from `*from` on: at its '&', at the
// end of a whole body, or kCallerFieldMax bytes in; npos while it has not all come. `*from` moves
// past the fields looked at.
std::size_t CallerFieldEnd(std::string_view text, bool whole, std::size_t* from) {
  for (;;) {
    std::size_t amp = text.find('&', *from);
    std::string_view field = text.substr(*from, amp == std::string_view::npos ? std::string_view::npos : amp - *from);
    if (EqualsIgnoreCase(field.substr(0, field.find('=')), "host")) {
      if (amp != std::string_view::npos) return amp;
      if (whole) return text.size();
      if (field.size() >= kCallerFieldMax) return *from + kCallerFieldMax;
    }
    if (amp == std::string_view::npos) return std::string_view::npos;
    *from = amp + 1;
  }
}

// The url-encoded pairs of `text`, after those already parsed.
void ParsePairs(std::string text, MemberRequest& mreq) {
  for (char& ch : text)
    if (ch == '+') ch = ' ';
  std::size_t start = 0;
  while (true) {
    std::size_t amp = text.find('&', start);
    std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      mreq.pairs.emplace_back(pair, std::nullopt);
    } else {
      std::string value = pair.substr(eq + 1);
      unescape_url(value);
      mreq.pairs.emplace_back(pair.substr(0, eq), value);
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
}

std::string ReadFailed(std::size_t length) {
  return "Method POST, CONTENT_LENGTH " + std::to_string(length) + ", read failed";
}

}  // namespace

// A POST body over the limit is refused unread; of one within it only the fields up to the
// caller's name (at most kBeforeAdmission bytes) are read and parsed here, however the pieces
// come, the rest by ReadRestOfBody once that caller is admitted. Every read keeps to the deadline.
int setupcgivars(MemberRequest& mreq, int body_limit, const InputDeadline& deadline, std::string& message) {
  const char* method = ourGetenv("REQUEST_METHOD");
  std::string text;
  if (method && EqualsIgnoreCase(method, "POST")) {
    const char* type = ourGetenv("CONTENT_TYPE");
    if (!type || !EqualsIgnoreCase(type, "application/x-www-form-urlencoded")) {
      message = "Method POST, but CONTENT_TYPE not encoded";
      return -1;
    }
    const char* length = ourGetenv("CONTENT_LENGTH");
    BodyLength n = CheckBodyLength(length ? length : "0", body_limit);
    if (!n.refusal.empty()) {
      message = n.refusal;
      return -1;
    }
    if (n.bytes <= 0) {
      message = "Method POST, but CONTENT_LENGTH not found";
      return -1;
    }
    const auto whole = static_cast<std::size_t>(n.bytes);
    const std::size_t first = std::min(whole, kBeforeAdmission);
    std::size_t from = 0, caller_end = std::string::npos;
    while (caller_end == std::string::npos && ReadBodyPiece(first, mreq.body, &deadline))
      caller_end = CallerFieldEnd(mreq.body, mreq.body.size() == whole, &from);
    if (caller_end == std::string::npos && mreq.body.size() < first) {
      message = ReadFailed(whole);
      return -1;
    }
    mreq.unread = whole - mreq.body.size();
    // No name in the first bytes: the pairs hold none, and the caller is refused unread.
    if (mreq.unread == 0) {
      text = mreq.body;
    } else if (caller_end != std::string::npos) {
      text = mreq.body.substr(0, caller_end);
    }
  } else if (method && EqualsIgnoreCase(method, "GET")) {
    const char* query = ourGetenv("QUERY_STRING");
    text = query ? query : "";
  } else {
    message = "unknown REQUEST_METHOD";
    return -1;
  }
  ParsePairs(std::move(text), mreq);
  return 0;
}

namespace {

// The rest of a POST body; the pairs are then those of the whole body.
int ReadRestOfBody(MemberRequest& mreq, const InputDeadline& deadline, std::string& message) {
  if (mreq.unread == 0) return 0;
  std::string rest = ReadBody(mreq.unread, &deadline);
  if (rest.size() != mreq.unread) {
    message = ReadFailed(mreq.body.size() + mreq.unread);
    return -1;
  }
  mreq.body += rest;
  mreq.unread = 0;
  mreq.pairs.clear();
  ParsePairs(std::move(mreq.body), mreq);
  return 0;
}

}  // namespace

const std::string* getcgivar(const MemberRequest& mreq, std::string_view namestr) {
  for (const auto& [name, value] : mreq.pairs)
    if (EqualsIgnoreCase(name, namestr)) return value ? &*value : nullptr;
  return nullptr;
}

namespace {

// The error reply with `msg`; the log has `logged`.
[[noreturn]] void ErrorReply(Run& run, std::string_view msg, std::string_view logged) {
  Session& session = run.session;
  run.engine->mreq.fatal_replies = false;
  session.ofile = SessionFileName(session.pathsys, session.uid, ".out");
  Output& output = run.output;
  WriteStdout(output, kErrorHead);
  WriteStdout(output, "vdataERR:");
  WriteStdout(output, msg);
  ErrorLog(run.errors, "cluster.txt", logged);
  // A hand-over that fails lets go of the session it locked.
  UnlockProgram(output);
  ExitProcess(output, 0);
}

// A caller that is not admitted learns nothing of the members or their addresses: every such
// caller gets this one reply, and only the log says why.
[[noreturn]] void RefuseCaller(Run& run, std::string_view why) { ErrorReply(run, "caller not admitted", why); }

}  // namespace

void cluster_exit(Run& run, std::string_view msg) { ErrorReply(run, msg, msg); }

namespace {

[[noreturn]] void Denied(Run& run) {
  const MemberRequest& mreq = run.engine->mreq;
  cluster_exit(run, Fmt("%s access denied to host %s", mreq.type.c_str(), mreq.host.c_str()));
}

const char* const kMissing[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh"};

// Operation field p1..p7, decoded; missing is an error reply.
std::string Param(Run& run, int n) {
  const MemberRequest& mreq = run.engine->mreq;
  const std::string* v = getcgivar(mreq, "p" + std::to_string(n));
  if (!v)
    cluster_exit(run, Fmt("missing %s parameter in %s request from host %s", kMissing[n - 1], mreq.type.c_str(),
                          mreq.host.c_str()));
  return Decode64(*v);
}

// The reply of an operation: its table and, for the searches, the table DBRESULTS holds.
[[noreturn]] void OperationReply(Output& output, Data* table, Data* second = nullptr) {
  std::string out = "Content-type: text/html\n\nvdataOK";
  out += "var1";
  DataWriteToClusterText(table, out);
  if (second) {
    out += "var2";
    DataWriteToClusterText(second, out);
  }
  WriteStdout(output, out);
  ExitProcess(output, 0);
}

long ToLong(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

[[noreturn]] void FileWriteReply(Output& output, long a, long b, bool complete) {
  WriteStdout(output, kErrorHead);
  WriteStdout(output, std::string("vdataOK") + (complete ? "COMPLETE " : "INCOMPLETE ") + std::to_string(a) + " " +
                          std::to_string(b));
  ExitProcess(output, 0);
}

long FileLength(const std::string& name) {
  std::error_code ec;
  auto n = std::filesystem::file_size(name, ec);
  return ec ? -1 : static_cast<long>(n);
}

// A file of this host as an error reply names it: by its script path.
std::string Shown(const Run& run, const std::string& physical) { return ScriptPathOf(run.settings, physical); }

[[noreturn]] void DoFileWrite(Run& run, bool append) {
  const MemberRequest& mreq = run.engine->mreq;
  const std::string* v1 = getcgivar(mreq, "p1");
  if (!v1) cluster_exit(run, "missing filename in file request from host " + mreq.host);
  std::string p1 = Decode64(*v1);
  std::string fname = constructfilename(run.settings, run.files, p1, kKudWrite);
  if (fname.empty()) cluster_exit(run, "Bad filename (" + p1 + ") in file request from host " + mreq.host);
  const std::string* v2 = getcgivar(mreq, "p2");
  if (!v2) cluster_exit(run, "missing file data in file request from host " + mreq.host);
  std::string data = Decode64(*v2);
  const std::string* v3 = getcgivar(mreq, "p3");
  if (!v3) cluster_exit(run, Fmt("missing offset in file request for %s from host %s", p1.c_str(), mreq.host.c_str()));
  long offset = ToLong(Decode64(*v3));
  const std::string* v4 = getcgivar(mreq, "p4");
  if (!v4)
    cluster_exit(run, Fmt("missing buffer length in file request for %s from host %s", p1.c_str(), mreq.host.c_str()));
  long length = ToLong(Decode64(*v4));
  if (length < 0 || static_cast<std::size_t>(length) != data.size())
    cluster_exit(run, Fmt("buffer length mismatch in file request for %s from host %s", p1.c_str(), mreq.host.c_str()));
  const std::string* v5 = getcgivar(mreq, "p5");
  if (!v5) cluster_exit(run, "missing file length in file request from host " + mreq.host);
  long total = ToLong(Decode64(*v5));
  // The block's end is counted below: an offset it would carry past the largest number is refused.
  if (offset > std::numeric_limits<long>::max() - length)
    cluster_exit(run, Fmt("offset out of range in file request for %s from host %s", p1.c_str(), mreq.host.c_str()));
  if (append) {
    long n = 0;
    if (length > 0) {
      std::ofstream out(fname, std::ios::binary | std::ios::app);
      if (!out)
        cluster_exit(run, Fmt("error opening file %s in appfile request from host %s", Shown(run, fname).c_str(),
                              mreq.host.c_str()));
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
      out.close();
      if (!out)
        cluster_exit(run, Fmt("error writing file %s in appfile request from host %s", Shown(run, fname).c_str(),
                              mreq.host.c_str()));
      n = FileLength(fname);
    }
    FileWriteReply(run.output, n, n, true);
  }
  auto write_error = [&] {
    cluster_exit(run, Fmt("error writing file %s in putfile request from host %s", Shown(run, fname).c_str(),
                          mreq.host.c_str()));
  };
  auto rename_error = [&](const std::string& from) {
    cluster_exit(run, Fmt("error renaming file %s to %s in putfile request from host %s", Shown(run, from).c_str(),
                          Shown(run, fname).c_str(), mreq.host.c_str()));
  };
  if (offset == 0 && total == length) {
    // A whole file goes through a temporary name, so a reader never sees it half written.
    std::string temp = ConstructTempFilename(fname);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      cluster_exit(run, Fmt("error opening file %s in putfile request from host %s", Shown(run, fname).c_str(),
                            mreq.host.c_str()));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) write_error();
    if (std::rename(temp.c_str(), fname.c_str()) != 0) rename_error(temp);
    FileWriteReply(run.output, total, total, true);
  }
  std::string temp = ConstructTempFilename(fname);
  if (offset == 0 && total > length) {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      cluster_exit(run, Fmt("error opening file %s in putfile request from host %s", Shown(run, fname).c_str(),
                            mreq.host.c_str()));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) write_error();
    FileWriteReply(run.output, length, total, false);
  }
  if (offset > 0 && total >= offset + length) {
    long have = FileLength(temp);
    if (have < 0)
      cluster_exit(run, Fmt("error opening file (%s) in putfile request from host %s", Shown(run, temp).c_str(),
                            mreq.host.c_str()));
    if (have > offset + length)
      cluster_exit(run, Fmt("file %s in putfile request from host %s is already longer than %ld",
                            Shown(run, temp).c_str(), mreq.host.c_str(), offset + length));
    std::fstream out(temp, std::ios::binary | std::ios::in | std::ios::out);
    if (!out)
      cluster_exit(run, Fmt("error opening file (%s) in putfile request from host %s", Shown(run, temp).c_str(),
                            mreq.host.c_str()));
    out.seekp(offset);
    if (!out)
      cluster_exit(run, "error seeking to " + std::to_string(offset) + " in file " + Shown(run, temp) +
                            " in putfile request from host " + mreq.host);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) write_error();
    if (total > offset + length) FileWriteReply(run.output, offset + length, total, false);
    if (std::rename(temp.c_str(), fname.c_str()) != 0) rename_error(temp);
    FileWriteReply(run.output, total, total, true);
  }
  cluster_exit(run, Fmt("Unknown error writing file %s in putfile request from host %s", Shown(run, fname).c_str(),
                        mreq.host.c_str()));
}

[[noreturn]] void DoGetFile(Run& run) {
  const MemberRequest& mreq = run.engine->mreq;
  const std::string* path = getcgivar(mreq, "path");
  if (!path) cluster_exit(run, "missing filename in getfile request from host " + mreq.host);
  const std::string* ioffset = getcgivar(mreq, "ioffset");
  if (!ioffset) cluster_exit(run, "missing offset in getfile request from host " + mreq.host);
  const std::string* ilength = getcgivar(mreq, "ilength");
  if (!ilength) cluster_exit(run, "missing length in getfile request from host " + mreq.host);
  long offset = ToLong(*ioffset);
  long length = ToLong(*ilength);
  std::string fname = constructfilename(run.settings, run.files, *path, kKudWrite);
  if (fname.empty())
    cluster_exit(run, Fmt("Bad filename (%s) in getfile request from host %s", path->c_str(), mreq.host.c_str()));
  std::ifstream in(fname, std::ios::binary);
  long size = in ? FileLength(fname) : -1;
  if (!in || size < 0)
    cluster_exit(run, Fmt("error opening file (%s) in getfile request from host %s", Shown(run, fname).c_str(),
                          mreq.host.c_str()));
  if (offset < 0 || offset > size)
    cluster_exit(run, "Offset " + std::to_string(offset) +
                          Fmt(" outside input file (%s) in getfile request from host %s", Shown(run, fname).c_str(),
                              mreq.host.c_str()));
  in.seekg(offset);
  long block = (length <= 0 || length > size - offset) ? size - offset : length;
  Output& output = run.output;
  WriteStdout(output, kErrorHead);
  WriteStdout(output, "vdataOK" + std::to_string(block) + "-" + std::to_string(size) + "-");
  std::string piece;
  for (long left = block; left > 0;) {
    piece.resize(static_cast<std::size_t>(std::min<long>(left, kPiece)));
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (in.gcount() != static_cast<std::streamsize>(piece.size())) {
      // The caller sees the short block; the error text follows what was sent.
      WriteStdout(output, "vdataERR:");
      std::string msg = Fmt("read from offset failed in file (%s) in getfile request from host %s",
                            Shown(run, fname).c_str(), mreq.host.c_str());
      WriteStdout(output, msg);
      ErrorLog(run.errors, "cluster.txt", msg);
      ExitProcess(output, 0);
    }
    WriteStdout(output, piece);
    left -= static_cast<long>(piece.size());
  }
  ExitProcess(output, 0);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The longest a hand-over waits for the session's lock: the caller, which gives all its hops
// 30 seconds, still has its answer then.
constexpr std::chrono::seconds kLockWaitMax{20};

// A hand-over's reply, once the session's lock is let go.
[[noreturn]] void SessionReply(Run& run, const std::string& reply) {
  ReleaseRunLocks(run.engine->lock, run.session);
  WriteStdout(run.output, reply);
  ExitProcess(run.output, 0);
}

// The save time at the head of `body` (a variable file after its key) and the scopes after it;
// a damaged file or an expired session is an error reply. *saved: a time is stored (a file
// without one is a stub).
std::string_view ScopesAfterTime(Run& run, std::string_view body, bool* saved) {
  Session& session = run.session;
  const std::string& host = run.engine->mreq.host;
  ByteReader in{body};
  std::string_view field;
  std::int64_t n = ReadIntString(in);
  if (n < 0 || n > static_cast<std::int64_t>(kSaveTimeMax) || !in.Take(static_cast<std::size_t>(n), &field))
    cluster_exit(run, Fmt("damaged session data file (%s) for vdata request from host %s",
                          Shown(run, session.vtable).c_str(), host.c_str()));
  *saved = n > 0;
  if (n > 0) {
    session.oldsessiontime.assign(field);
    if (!CheckTime(session, run.settings.config.timedif))
      cluster_exit(run, "session expired for vdata request from host " + host);
  }
  return body.substr(in.pos);
}

void ReplaceVariableFile(Run& run, const std::string& bytes) {
  Session& session = run.session;
  if (!WriteFileReplacing(session.vtable, bytes, kOwnerOnlyFile))
    cluster_exit(run, Fmt("error replacing session data file (%s) for vdata request from host %s",
                          Shown(run, session.vtable).c_str(), run.engine->mreq.host.c_str()));
}

// A count field of a hand-over request: decimal digits, 0 when absent or anything else.
std::int64_t CountField(const MemberRequest& mreq, const char* name) {
  const std::string* v = getcgivar(mreq, name);
  if (!v || v->empty() || v->size() > 10 || !AllDigits(*v)) return 0;
  return std::min<std::int64_t>(std::stoll(*v), kIntStringMax);
}

// The caller took the session this host handed it with `count`: the stub lets go of the copy it
// kept. A session busy here keeps its copy; the stub names the caller all the same.
[[noreturn]] void DropKeptCopy(Run& run, const std::string& key, std::int64_t count) {
  Session& session = run.session;
  std::string bytes;
  HandedStub stub;
  if (TryLoclck(run.engine->lock, session) && ReadWholeFile(session.vtable, bytes) &&
      bytes.compare(0, kSessionKeySize, key) == 0 && ReadHandedStub(bytes, &stub) &&
      stub.host == run.engine->mreq.host && stub.count == count && !stub.kept.empty()) {
    std::string plain;
    WriteHandedStub(plain, key, stub.host, stub.count, "");
    ReplaceVariableFile(run, plain);
  }
  SessionReply(run, std::string(kErrorHead) + "vdataOK");
}

// The session as it goes to the caller: `body` (a variable file after its key) with the
// hand-over's count, one above the count it holds and above `above`, after its scopes.
struct HandedCopy {
  std::string body;
  std::size_t scopes_at = 0;  // where the scopes start in `body`
  std::int64_t count = 0;
};
HandedCopy CountedCopy(Run& run, std::string_view body, std::int64_t above) {
  bool saved = false;
  std::string_view scopes = ScopesAfterTime(run, body, &saved);
  std::size_t end = 0;
  std::int64_t held = 0;
  if (!saved || !ReadScopesExtent(scopes, run.vars.image_records, &end, &held))
    cluster_exit(run, Fmt("damaged session data file (%s) for vdata request from host %s",
                          Shown(run, run.session.vtable).c_str(), run.engine->mreq.host.c_str()));
  HandedCopy copy;
  copy.count = std::max(held, above) + 1;
  copy.scopes_at = body.size() - scopes.size();
  copy.body.assign(body.substr(0, copy.scopes_at + end));
  WriteIntString(copy.count, copy.body);
  return copy;
}

// Hands the session in `body` to the caller: the stub naming the caller, keeping the copy, goes
// in first, so that the session lives on here until the caller took it; a caller that has given
// up waiting is handed nothing.
[[noreturn]] void HandOver(Run& run, const std::string& key, std::string reply, std::string_view body,
                           std::int64_t above, std::chrono::steady_clock::time_point deadline) {
  const std::string& host = run.engine->mreq.host;
  HandedCopy copy = CountedCopy(run, body, above);
  if (std::chrono::steady_clock::now() >= deadline)
    cluster_exit(run, "session busy for vdata request from host " + host);
  std::string stub;
  WriteHandedStub(stub, key, host, copy.count, copy.body);
  ReplaceVariableFile(run, stub);
  SessionReply(run, reply.append(copy.body, copy.scopes_at));
}

// This host never took hand-over `count`, which `from` says brought the session here: it says so
// in a stub of that count naming `from`, so that a late answer of that hand-over is not stored
// here, and tells the caller where the session is.
[[noreturn]] void RefuseHandOver(Run& run, const std::string& key, std::string reply, const std::string& from,
                                 std::int64_t count) {
  std::string stub;
  WriteHandedStub(stub, key, from, count, "");
  ReplaceVariableFile(run, stub);
  WriteNewHost(reply, from, count);
  SessionReply(run, reply);
}

// The hand-over of a session to the calling member: its variable file (and the clicked link's
// record) go to the caller, and the file here becomes a stub naming the caller, which keeps the
// session until the caller says it took it (flag "taken"). The caller states, in "from" and
// "count", the host whose stub sent it here and that stub's count. A stub answers where the
// session went; one whose host never took it (its own stub names this host with the same count)
// hands the kept session on as a new hand-over; one whose host lost the answer (it asks with a
// lower count) is answered the same copy again. The session's lock is held throughout, and waited
// for no longer than the caller waits ("wait", in seconds).
[[noreturn]] void DoVdata(Run& run) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  const MemberRequest& mreq = engine.mreq;
  const std::string& host = mreq.host;
  const std::string* key = getcgivar(mreq, "key");
  if (!key) cluster_exit(run, "missing key in vdata request from host " + host);
  const std::string* sessionvar = getcgivar(mreq, "session");
  if (!sessionvar) cluster_exit(run, "missing session in vdata request from host " + host);
  if (sessionvar->empty()) cluster_exit(run, "session too short in vdata request from host " + host);
  std::size_t colon = sessionvar->find(':');
  std::string home = colon == std::string::npos ? std::string() : sessionvar->substr(0, colon);
  std::string rest = colon == std::string::npos ? std::string() : sessionvar->substr(colon + 1);
  // Home member, cache subdirectory and session number become a path: plain names and digits only.
  if (!IsSafeHostName(home) || rest.size() < 3 || rest.size() > 11 || !AllDigits(rest))
    cluster_exit(
        run, Fmt("missing cachesubdir in link (%s) of vdata request from host %s", sessionvar->c_str(), host.c_str()));
  const std::string cache_root = session.pathsys;
  session.cachesubdir = rest.substr(0, 2);
  session.uid = rest.substr(2);
  session.pathsys = SessionDirectory(cache_root, home, run.settings.config.MemberName, session.cachesubdir);
  session.BuildSessionFileNames();
  const std::string* flag = getcgivar(mreq, "flag");
  std::int64_t count = CountField(mreq, "count");
  if (flag && *flag == "taken") DropKeptCopy(run, *key, count);
  // A caller that states no count asks as the plain request does, and is answered so.
  const bool counted = getcgivar(mreq, "count") != nullptr;
  const std::string* from_field = getcgivar(mreq, "from");
  const std::string from = from_field && IsSafeHostName(*from_field) ? *from_field : host;
  std::int64_t wait = std::min<std::int64_t>(getcgivar(mreq, "wait") ? CountField(mreq, "wait") : kLockWaitMax.count(),
                                             kLockWaitMax.count());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
  bool history = !(flag && *flag == "nohistory");
  std::string linkcode;
  if (history) {
    const std::string* link = getcgivar(mreq, "link");
    if (!link) cluster_exit(run, "missing link var in vdata request from host " + host);
    std::size_t dot = link->find('.');
    std::string view = dot == std::string::npos ? std::string() : link->substr(0, dot);
    if (!AllDigits(view) || view.size() > 9)
      cluster_exit(run,
                   Fmt("missing link session number (%s) in vdata request from host %s", link->c_str(), host.c_str()));
    session.sessionnumber = std::stol(view);
    linkcode = link->substr(dot + 1);
  }
  std::string reply = std::string(kErrorHead) + "vdataOK";
  auto no_session = [&] {
    cluster_exit(run, Fmt("error opening session data file (%s) for vdata request from host %s",
                          Shown(run, session.vtable).c_str(), host.c_str()));
  };
  // A session that is not here makes no lock files here, unless a hand-over is said to have
  // brought it here: the refusal of that hand-over must stand.
  if (!Exists(session.fulock) && !Exists(session.myflock)) {
    if (count == 0) no_session();
    session.pathsys = cache_root;
    glxU2(session, run.settings, home);
  }
  if (!LoclckUntil(engine.lock, session, deadline))
    cluster_exit(run, "session busy for vdata request from host " + host);
  if (history) {
    session.sessionheader = SessionFileName(session.pathsys, session.uid, ".a");
    if (!Exists(session.sessionheader))
      cluster_exit(run, Fmt("error opening session header file (%s) for vdata request from host %s",
                            Shown(run, session.sessionheader).c_str(), host.c_str()));
    int found = get_ifileln(run, linkcode, session.sessionnumber);
    if (found != 0)
      cluster_exit(run, Fmt("get_ifileln retuned %d for vdata request from host %s", found, host.c_str()));
    reply += std::to_string(session.ifileln.size()) + "X" + session.ifileln;
  }
  std::string bytes;
  if (!ReadWholeFile(session.vtable, bytes)) {
    if (count > 0) RefuseHandOver(run, *key, reply, from, count);
    no_session();
  }
  if (bytes.size() < kSessionKeySize || bytes.compare(0, kSessionKeySize, *key) != 0)
    cluster_exit(run, "session key mismatch for vdata request from host " + host);
  HandedStub stub;
  if (!ReadHandedStub(bytes, &stub))
    HandOver(run, *key, reply, std::string_view(bytes).substr(kSessionKeySize), count, deadline);
  if (count > stub.count) RefuseHandOver(run, *key, reply, from, count);
  if (stub.count > 0 && !stub.kept.empty()) {
    // The host the session went to never took it: it goes on from here, to the caller.
    if (stub.host == from && count == stub.count) HandOver(run, *key, reply, stub.kept, stub.count, deadline);
    // The caller lost the answer that handed it the session: the same copy again.
    if (counted && stub.host == host && count < stub.count) {
      bool saved = false;
      SessionReply(run, reply.append(ScopesAfterTime(run, stub.kept, &saved)));
    }
  }
  // A stub tells the caller where to ask next.
  WriteNewHost(reply, stub.host, counted ? stub.count : 0);
  SessionReply(run, reply);
}

using OneArg = Data* (*)(const FileContext& cx, std::string_view);
struct FileOperation {
  const char* type;
  OneArg one;
};
const FileOperation kFileOperations[] = {
    {"sysrd", sys_rd},          {"sysrm", sys_rm},          {"sysmd", sys_md},        {"isfile", f_isfile},
    {"isdir", f_isdir},         {"isprivate", f_isprivate}, {"ispublic", f_ispublic}, {"fixprivate", f_fixprivate},
    {"fixpublic", f_fixpublic},
};

// The database requests: the access they need to the database p1 names ('w' writing, 'r'
// reading; the caller's write permission grants both), how many fields they take, whether p2
// names a file, whether DBRESULTS goes back too, and the call on those fields.
using Fields = std::vector<Data*>;
struct DbOperation {
  const char* type;
  char access;
  int fields;
  bool names_file;
  bool results;
  Data* (*run)(const DbContext& cx, Fields& p);
};
const DbOperation kDbOperations[] = {
    {"dbkill", 'w', 1, false, false, [](const DbContext& cx, Fields& p) { return DBKill(cx, p[0]); }},
    {"dbstatus", 'r', 1, false, false, [](const DbContext& cx, Fields& p) { return DBStatus(cx, p[0]); }},
    {"dbcreate", 'w', 1, false, false, [](const DbContext& cx, Fields& p) { return DBCreate(cx, p[0]); }},
    {"dbpurge", 'w', 1, false, false, [](const DbContext& cx, Fields& p) { return DBPurge(cx, p[0]); }},
    {"dbindex", 'w', 2, false, false, [](const DbContext& cx, Fields& p) { return DBIndex(cx, p[0], p[1]); }},
    {"dbdelete", 'w', 2, false, false, [](const DbContext& cx, Fields& p) { return DBDelete(cx, p[0], p[1]); }},
    {"dbremove", 'w', 2, false, false, [](const DbContext& cx, Fields& p) { return DBSearchDelete(cx, p[0], p[1]); }},
    {"dbunique", 'r', 3, false, true, [](const DbContext& cx, Fields& p) { return DBUnique(cx, p[0], p[1], p[2]); }},
    {"dbadd", 'w', 3, false, false, [](const DbContext& cx, Fields& p) { return DBAdd(cx, p[0], p[1]); }},
    {"dbgetrec", 'r', 4, false, true,
     [](const DbContext& cx, Fields& p) { return DBGetRec(cx, p[0], p[1], p[2], p[3]); }},
    {"dbedit", 'w', 4, false, false, [](const DbContext& cx, Fields& p) { return DBEdit(cx, p[0], p[1], p[2]); }},
    {"dbfill", 'w', 4, false, false, [](const DbContext& cx, Fields& p) { return DBFill(cx, p[0], p[1], p[2], p[3]); }},
    {"dbgetsort", 'r', 6, false, true,
     [](const DbContext& cx, Fields& p) { return DBGetSort(cx, p[0], p[1], p[2], p[3], p[4], p[5]); }},
    {"dbpoke", 'w', 6, false, false,
     [](const DbContext& cx, Fields& p) { return DBPoke(cx, p[0], p[1], p[2], p[3], p[4], p[5]); }},
    {"dbexport", 'w', 3, true, false, [](const DbContext& cx, Fields& p) { return DBExport(cx, p[0], p[1], p[2]); }},
    {"dbimport", 'w', 5, true, false,
     [](const DbContext& cx, Fields& p) { return DBImport(cx, p[0], p[1], p[2], p[3], p[4]); }},
    {"dbsearch", 'r', 7, false, true,
     [](const DbContext& cx, Fields& p) {
       Data* nofile = DataCreateText();
       Data* found = DBSearch(cx, p[0], p[1], p[2], p[3], p[4], p[5], nofile, p[6]);
       DataFree(nofile);
       return found;
     }},
};

constexpr std::size_t kMaxBlockEntries = 256;
constexpr std::size_t kMaxVariableName = 99;

// The name/value block of dbadd and dbedit: each entry becomes a variable of the request's
// scope; the names, joined with ',', are the field list.
std::string DefineBlockVariables(Run& run, const std::string& block, const std::string& length_field) {
  const MemberRequest& mreq = run.engine->mreq;
  const std::string& type = mreq.type;
  auto bad = [&](int n) {
    cluster_exit(run, "bad data name (" + std::to_string(n) + ") in " + type + " request from " + mreq.host);
  };
  char* end = nullptr;
  long stated = std::strtol(length_field.c_str(), &end, 10);
  // The length may not claim more than the bytes present.
  if (stated < 0 || static_cast<std::size_t>(stated) > block.size()) bad(1);
  std::string_view bytes = std::string_view(block).substr(0, static_cast<std::size_t>(stated));
  std::string names;
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t nul = bytes.find('\0', at);
    if (nul == std::string_view::npos || nul == at || nul - at > kMaxVariableName) bad(1);
    std::string_view name = bytes.substr(at, nul - at);
    at = nul + 1;
    if (at >= bytes.size()) bad(2);
    nul = bytes.find('\0', at);
    if (nul == std::string_view::npos) bad(3);
    if (++count > kMaxBlockEntries)
      cluster_exit(run, "data name table overflow in " + type + " request from " + mreq.host);
    PutDataLocal(run.vars, name, DataCreateString(bytes.substr(at, nul - at)));
    at = nul + 1;
    if (!names.empty()) names += ',';
    names += name;
  }
  return names;
}

// What the database a name leads to is, after its handles: its header file as the resolver
// names it, through its links, so that every spelling of one database ("./db", "//db", its
// physical path, a link to its folder) is one. None for a name of another member host.
std::optional<std::string> DatabaseIdentity(const DbContext& cx, std::string name) {
  std::string host, path, local;
  if (!ResolveDatabaseHandles(cx, &name)) return std::nullopt;
  if (is_networkpath(cx.settings, cx.files, name, &host, &path, &local) != 0) return std::nullopt;
  std::string file = DbFileName(cx.settings, cx.files, local, "db", kKudRead);
  if (file.empty()) return std::nullopt;
  return ResolveLinks(file);
}

[[noreturn]] void DoDatabase(Run& run, const DbOperation& op, const Data* mbr, bool may_write) {
  const MemberRequest& mreq = run.engine->mreq;
  std::vector<std::string> text;
  for (int n = 1; n <= op.fields; ++n) text.push_back(Param(run, n));
  Variables& vars = run.vars;
  const DbContext cx{vars, run.db, run.settings, run.files, run.errors};
  std::optional<std::string> database = DatabaseIdentity(cx, text[0]);
  if (!database)
    cluster_exit(run,
                 Fmt("%s request from host %s names no database of this host", mreq.type.c_str(), mreq.host.c_str()));
  // A file an import reads or an export writes takes the file rights a file request takes: the
  // database rows give databases, never the files beside them.
  if (op.names_file && !may_write) Denied(run);
  auto names_it = [&](std::string_view row_name) { return DatabaseIdentity(cx, std::string(row_name)) == database; };
  if (!may_write && check_dreq(mbr, names_it, op.access == 'w' ? "w" : "r") != 1) Denied(run);
  PushVariableTable(vars);
  // dbadd and dbedit send a block and its length where the call takes a field list.
  if (EqualsIgnoreCase(op.type, "dbadd")) text[1] = DefineBlockVariables(run, text[1], text[2]);
  if (EqualsIgnoreCase(op.type, "dbedit")) text[2] = DefineBlockVariables(run, text[2], text[3]);
  Fields p;
  for (const std::string& field : text) p.push_back(DataCreateString(field));
  // The lock mode as the page's variables give it once the block's are defined.
  DatabasePart(run);
  Data* table = op.run(cx, p);
  Data* results = op.results ? GetData(vars, "DBRESULTS") : nullptr;
  OperationReply(run.output, table, results);
}

}  // namespace

// The member-host file's first row, counted from 1: column 1 the host's base URL, 2 its IP
// address, 3 its write permission, 4 its database fallback.
void do_mrequest(Run& run) {
  MemberRequest& mreq = run.engine->mreq;
  Files& files = run.files;
  // A caller's name of another member host is refused, never relayed there under this host's name.
  files.serving_member = true;
  // Whatever fails from here on, the caller gets the error reply, never a page.
  mreq.fatal_replies = true;
  std::string message;
  // The caller's body is read within the run's bound, however slowly it comes; what the request
  // then does is not cut short by it.
  ArmRunLimit(run);
  const InputDeadline deadline{run.limit, run.output};
  if (setupcgivars(mreq, run.settings.config.requestbodylimit, deadline, message) != 0) cluster_exit(run, message);
  const std::string* host = getcgivar(mreq, "host");
  if (!host) RefuseCaller(run, "missing host");
  mreq.host = *host;
  // The caller's name becomes a file name: only a plain host name is looked up.
  if (!IsSafeHostName(mreq.host)) RefuseCaller(run, "missing fields in host file for " + mreq.host);
  Data* mbrname =
      DataCreateString(constructfilename(run.settings, files, "/system/conf/" + mreq.host + ".mbr", kKudRead));
  Data* mbr = GetFile(run.vars, run.errors, mbrname, ",");
  if (!mbr || mbr->cols < 4) RefuseCaller(run, "missing fields in host file for " + mreq.host);
  const std::string& ip = mbr->cell(1, 0);
  if (EqualsIgnoreCase(ip, "ERROR")) RefuseCaller(run, "missing IP in host file for " + mreq.host);
  const char* remote = ourGetenv("REMOTE_ADDR");
  if (!remote) RefuseCaller(run, "getenv(REMOTE_ADDR) failed");
  if (ip != remote) RefuseCaller(run, Fmt("host IP mismatch for %s, %s/%s", mreq.host.c_str(), remote, ip.c_str()));
  // Admitted: the rest of the caller's body may be read.
  if (ReadRestOfBody(mreq, deadline, message) != 0) cluster_exit(run, message);
  DisarmRunLimit();
  const std::string* type = getcgivar(mreq, "type");
  if (!type) cluster_exit(run, "missing request type in request from host " + mreq.host);
  mreq.type = *type;
  bool may_write = EqualsIgnoreCase(mbr->cell(2, 0), "Y");
  auto is = [&](const char* name) { return EqualsIgnoreCase(mreq.type, name); };
  auto need_write = [&] {
    if (!may_write) Denied(run);
  };
  if (is("vdata")) DoVdata(run);
  if (is("putfile") || is("appfile")) {
    need_write();
    DoFileWrite(run, is("appfile"));
  }
  if (is("getfile")) {
    need_write();
    DoGetFile(run);
  }
  const FileContext cx{run.vars, run.settings, files, run.errors};
  for (const FileOperation& op : kFileOperations) {
    if (!is(op.type)) continue;
    std::string p1 = Param(run, 1);
    need_write();
    OperationReply(run.output, op.one(cx, p1));
  }
  if (is("sysls")) {
    std::string p1 = Param(run, 1);
    need_write();
    OperationReply(run.output, sys_ls(cx, p1));
  }
  for (const DbOperation& op : kDbOperations)
    if (is(op.type)) DoDatabase(run, op, mbr, may_write);
  if (is("syscp") || is("sysmv")) {
    std::string p1 = Param(run, 1);
    std::string p2 = Param(run, 2);
    need_write();
    OperationReply(run.output, is("syscp") ? sys_cp(cx, p1, p2, "0", "0") : sys_mv(cx, p1, p2));
  }
  cluster_exit(run, Fmt("unknown request type %s from host %s", mreq.type.c_str(), mreq.host.c_str()));
}
