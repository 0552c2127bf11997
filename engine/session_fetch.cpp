#include "engine/session_fetch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/run_limit.h"
#include "core/variable_file.h"
#include "engine/config_lists.h"
#include "engine/engine_state.h"
#include "engine/handed_stub.h"
#include "engine/history.h"
#include "engine/new_session.h"
#include "engine/run_deadline.h"
#include "engine/session_lock.h"
#include "engine/url_token.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "library/delimited_files.h"
#include "net/http_client.h"
#include "net/net_state.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/owner_only.h"
#include "settings/config.h"

namespace {

constexpr std::size_t kMaxHostName = 79;
// A session asked for at more hosts than this, one after another, is lost in a loop.
constexpr int kMaxHops = 8;
// A fetch, all its hops together, is given up after this, or just after the run limit, which
// ends the run first with its own report.
constexpr std::chrono::seconds kFetchTime{30};

// A member host's file as a comma table (a missing one reads as one "ERROR" cell).
struct MemberFile {
  Data* table = nullptr;
  MemberFile(Run& run, const std::string& host) {
    std::string path = constructfilename(run.settings, run.files, "/system/conf/" + host + ".mbr", kKudRead);
    Data* name = DataCreateString(path);
    table = GetFile(run.vars, run.errors, name, ",");
    DataFreeIfNecessary(name);
  }
  ~MemberFile() { DataFreeIfNecessary(table); }
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  bool complete() const { return table && table->cols >= 4; }
  const std::string& base_url() const { return table->cell(0, 0); }
  const std::string& write_access() const { return table->cell(2, 0); }
};

NetClock::time_point FetchDeadline(const Run& run) {
  return NetClock::now() +
         std::min<std::chrono::seconds>(kFetchTime, std::chrono::seconds(run.settings.config.runlimit + 1));
}

long SecondsLeft(NetClock::time_point until) {
  return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(until - NetClock::now()).count());
}

// One session request to a member host within what is left of the fetch's time: the reply
// body, empty when the host did not answer. A run whose time ran out meanwhile ends here.
std::string AskForSession(Run& run, const MemberFile& member, const std::string& query, NetClock::time_point until) {
  long left = SecondsLeft(until);
  if (left < 1) return std::string();
  HttpRequest request;
  request.url = member.base_url() + "/req";
  request.method = "GET";
  request.data = query;
  request.maxsize = kMaxReplyBytes;
  request.maxtime = left;
  request.reconnect = true;
  HttpReply reply = HttpFetch(run.net, request);
  CheckRunLimit(run.limit, run.output);
  if (!reply.ok) return std::string();
  return std::string(reply.body());
}

// The host a stub names: a plain member name.
std::string NextHost(Run& run, std::string_view host, const char* missing) {
  if (host.size() > kMaxHostName) exit_to_firsthtml(run, "Cluster hostname too long in variable table");
  // A host name becomes a file name.
  if (host.empty() || !IsSafeHostName(host)) exit_to_firsthtml(run, missing);
  return std::string(host);
}

constexpr std::string_view kNewHost = "newhost=";
bool MovedOn(std::string_view rest) { return rest.substr(0, kNewHost.size()) == kNewHost; }

// The variable file from a member's reply: key and save time of now, then the scopes as the
// other host stored them (with the hand-over's count). Written whole and renamed into place,
// under the session lock.
void SaveClusterVtable(Run& run, std::string_view scopes) {
  Session& session = run.session;
  std::string bytes;
  WriteVariableFileHead(session, SessionSaveTime(run), bytes);
  bytes.append(scopes);
  if (!WriteFileReplacing(session.vtable, bytes, kOwnerOnlyFile))
    exit_to_firsthtml(run, "Cannot save cluster variable table");
}

// Creates `path` empty when neither it nor its taken form `held` exists.
void CreateFreeLock(const std::string& path, const std::string& held) {
  if (::access(path.c_str(), F_OK) == 0 || ::access(held.c_str(), F_OK) == 0) return;
  WriteNewFile(path, "", kOwnerOnlyFile);
}

// The fields that name the session in a session request.
std::string SessionFields(const Session& session) {
  return "&session=" + session.HomeName + ":" + session.cachesubdir + session.uid + "&key=" + session.sessionkey;
}

// Where a fetch asks next: `host`, sent there by the stub of `from` with `count`.
struct Ask {
  std::string host;
  std::string from;
  std::int64_t count = 0;
};

// The fields of a session request that state why this host asks, and how long the host asked
// may wait for the session's lock: two thirds of the time left before the run's end, so that
// its answer comes while this run still waits for it.
std::string AskFields(const Ask& ask, NetClock::time_point until) {
  std::string fields = "&from=" + ask.from + "&count=" + std::to_string(ask.count);
  return fields + "&wait=" + std::to_string(std::max<long>(SecondsLeft(until) - 1, 0) * 2 / 3);
}

// This host's copy of the session, as the fetch judges it under the session lock.
struct LocalCopy {
  bool full = false;  // the session's own file
  bool stub = false;  // a stub naming where the session went
  std::string bytes;
  HandedStub named;  // with `stub`
};
LocalCopy ReadLocalCopy(const Session& session) {
  LocalCopy local;
  VariableFileHead head;
  if (!ReadWholeFile(session.vtable, local.bytes) || !ReadVariableFileHead(local.bytes, &head) ||
      head.key != session.sessionkey)
    return local;
  local.stub = ReadHandedStub(local.bytes, &local.named);
  local.full = !local.stub;
  return local;
}

// The hand-over count of the scopes a member sent: 0 when they state none (or do not read as
// scopes, which the resume then finds).
std::int64_t HandCountOf(Run& run, std::string_view scopes) {
  std::size_t end = 0;
  std::int64_t count = 0;
  return ReadScopesExtent(scopes, run.vars.image_records, &end, &count) ? count : 0;
}

// Tells the host that handed this host the session with `count` that it took it, so that the
// stub there lets go of the copy it kept. Nothing here depends on its answer.
void SayTaken(Run& run, const std::string& giver, std::int64_t count, NetClock::time_point until) {
  MemberFile member(run, giver);
  if (!member.complete()) return;
  AskForSession(run, member,
                "host=" + run.settings.config.MemberName + "&type=vdata&flag=taken" + SessionFields(run.session) +
                    "&count=" + std::to_string(count),
                until);
}

// The messages of one kind of fetch.
struct FetchCalls {
  const char* call_failed;
  const char* no_data;
  std::size_t shortest;
};

// What a fetch ended with, the session lock held: this host's variable file is the session's,
// stored from a member's answer or found here.
enum class Taken { kStored, kHere };

// Follows the answers of member hosts until this host holds the session: it stores what one of
// them hands over unless this host knows of that hand-over or a later one, takes back the copy
// its own stub kept when the host the session went to never took it, or finds that its own file
// is the session. No lock is held while another host is asked. `reply` from `at` is the answer
// of `asked`; without `asked`, this host's own file is looked at first.
Taken TakeUpSession(Run& run, std::optional<Ask> asked, std::string reply, std::size_t at, const FetchCalls& calls,
                    NetClock::time_point until) {
  Session& session = run.session;
  EngineSessionLock& lock = run.engine->lock;
  const std::string& self = run.settings.config.MemberName;
  bool stored = false;
  for (int hop = 0;; ++hop) {
    Ask next;
    std::string_view rest = asked ? std::string_view(reply).substr(at) : std::string_view();
    if (asked && MovedOn(rest)) {
      HandedStub named;
      if (!ReadNewHost(rest, &named)) exit_to_firsthtml(run, "Cluster hostname not in variable table");
      next = Ask{NextHost(run, named.host, "Cluster hostname not in variable table"), asked->host, named.count};
      if (next.host == self) {
        loclck(lock, session);
        LocalCopy local = ReadLocalCopy(session);
        if (local.full) return stored ? Taken::kStored : Taken::kHere;
        const HandedStub& mine = local.named;
        // The host this host handed the session to refused that hand-over: the copy the stub
        // kept is the session again, as it was before.
        if (local.stub && mine.host == asked->host && mine.count > 0 && mine.count == named.count &&
            !mine.kept.empty()) {
          if (!WriteFileReplacing(session.vtable, session.sessionkey + std::string(mine.kept), kOwnerOnlyFile))
            exit_to_firsthtml(run, "Cannot save cluster variable table");
          return Taken::kHere;
        }
        if (!local.stub || mine.host == asked->host) exit_to_firsthtml(run, "Cluster hostname not in variable table");
        // This host's own stub knows where the session went on to.
        next = Ask{NextHost(run, mine.host, "Cluster hostname missing in variable table"), self, mine.count};
        UnlockSession(lock, session);
      }
    } else if (asked) {
      std::int64_t count = HandCountOf(run, rest);
      loclck(lock, session);
      LocalCopy local = ReadLocalCopy(session);
      if (local.full) return stored ? Taken::kStored : Taken::kHere;
      const HandedStub& mine = local.named;
      if (!local.stub || mine.count == 0 || count > mine.count) {
        SaveClusterVtable(run, rest);
        stored = true;
        // The giver is told without the lock held; then this host's file is looked at again.
        UnlockSession(lock, session);
        SayTaken(run, asked->host, count, until);
        asked.reset();
        continue;
      }
      // This host refused that hand-over, or the session went on from here after it.
      next = Ask{NextHost(run, mine.host, "Cluster hostname missing in variable table"), self, mine.count};
      UnlockSession(lock, session);
    } else {
      loclck(lock, session);
      LocalCopy local = ReadLocalCopy(session);
      // Anything but a stub is the resume's to judge.
      if (!local.stub) return stored ? Taken::kStored : Taken::kHere;
      next =
          Ask{NextHost(run, local.named.host, "Cluster hostname missing in variable table"), self, local.named.count};
      UnlockSession(lock, session);
    }
    if (hop >= kMaxHops) exit_to_firsthtml(run, "Cluster session moved too many times");
    MemberFile member(run, next.host);
    if (!member.complete()) exit_to_firsthtml(run, "Missing fields in cluster host file for " + next.host);
    reply = AskForSession(
        run, member, "host=" + self + "&type=vdata&flag=nohistory" + SessionFields(session) + AskFields(next, until),
        until);
    if (reply.size() < calls.shortest) exit_to_firsthtml(run, calls.no_data);
    if (reply.compare(0, 7, "vdataOK") != 0)
      exit_to_firsthtml(run, std::string(calls.call_failed) + std::string(Excerpt(reply)));
    asked = next;
    at = 7;
  }
}

void SetText(Variables& vars, const char* name, std::string_view text) {
  EnginePutData(vars, name, DataCreateString(text));
}

// The page a link record leads to: its second field without a leading '/'.
std::string RecordPage(const std::string& record) {
  std::size_t first = record.find('\x04');
  if (first == std::string::npos) return std::string();
  std::size_t second = record.find('\x04', first + 1);
  std::string page = record.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  while (!page.empty() && page[0] == '/') page.erase(0, 1);
  return page;
}

// A fetched session that may not enter here is still stored as this host's, with its host
// variables set as the resume would set them.
void MarkFetchedVariableFile(Run& run) {
  Session& session = run.session;
  OwnedFile in = OpenFile(session.vtable, "rb");
  if (!in) exit_to_firsthtml(run, "Error opening variable table");
  VariableFileStatus status = ReadAllVariableTablesFromFile(run.vars, session, run.settings.config.timedif, in.get());
  in.reset();
  if (status != VARFILE_OK) return;
  SetHostVariables(run);
  std::string bytes;
  WriteAllVariableTablesToBuffer(run.vars, session, SessionSaveTime(run), bytes);
  if (!WriteFileReplacing(session.vtable, bytes, kOwnerOnlyFile))
    exit_to_firsthtml(run, "Error opening variable table");
}

}  // namespace

void glxU2(Session& session, const Settings& settings, const std::string& home) {
  session.pathsys = SessionDirectory(session.pathsys, home, settings.config.MemberName, session.cachesubdir);
  // The home member's folder above the bucket.
  if (home != settings.config.MemberName) MakeOwnerOnlyFolder(session.pathsys.substr(0, session.pathsys.rfind('/')));
  MakeOwnerOnlyFolder(session.pathsys);
  session.BuildSessionFileNames();
  CreateFreeLock(SessionFileName(session.pathsys, session.uid, ".c"),
                 SessionFileName(session.pathsys, session.uid, ".d"));
  CreateFreeLock(session.fulock, session.myflock);
}

void SetHostVariables(Run& run) {
  const char* script_name = ourGetenv("SCRIPT_NAME");
  if (!script_name) exit_message("SCRIPT_NAME Is Missing");
  std::string_view script = script_name;
  std::size_t slash = script.rfind('/');
  SetText(
      run.vars, "KARVIS.STARTCGIDIR",
      run.settings.config.scriptprefix + std::string(script.substr(0, slash == std::string_view::npos ? 0 : slash)));
  SetText(run.vars, "KARVIS.MEMBERNAME", run.settings.config.MemberName);
  EnginePutData(run.vars, "SYSTEM.TIMENAME", DataCreateError());
}

void FetchSessionFromHolder(Run& run, const std::string& holder, std::string p) {
  Session& session = run.session;
  // A visitor's link makes this host wait on another: that wait is the run's.
  ArmRunLimit(run);
  NetClock::time_point until = FetchDeadline(run);
  const std::string& self = run.settings.config.MemberName;
  if (holder == self) exit_to_firsthtml(run, "Missing original hostname in PATH_INFO");
  MemberFile member(run, holder);
  if (!member.complete()) exit_to_firsthtml(run, "Missing columns in cluster host file for " + holder);
  const std::string& write = member.write_access();
  if (write.empty() || EqualsIgnoreCase(write, "ERROR"))
    exit_to_firsthtml(run, "Missing Write Access Field in cluster host file for " + holder);
  bool any_page = EqualsIgnoreCase(write, "Y");
  // The pages a visitor may jump to from the holder; the host's own access list stays.
  const std::vector<std::string> jump = any_page ? std::vector<std::string>() : JumpStartList(member.table);

  if (p.size() > 256) exit_to_firsthtml(run, "Pathinfo too long");
  if (!p.empty() && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  std::string segment = slash == std::string::npos ? p : p.substr(slash + 1);
  std::size_t dot = segment.find('.');
  if (dot == std::string::npos) exit_to_firsthtml(run, "Missing Key in PATH_INFO");
  std::string link = segment.substr(dot + 1);
  if (link.size() > 7) {
    session.sessionkey = link.substr(link.size() - 8);
    link.resize(link.size() - 8);
  }
  segment.resize(dot);
  session.datenow = static_cast<long>(std::time(nullptr));
  std::size_t colon = segment.find(':');
  if (colon == std::string::npos) exit_to_firsthtml(run, "Missing original hostname in PATH_INFO");
  session.HomeName = segment.substr(0, colon);
  std::string number = segment.substr(colon + 1);
  // Every part becomes a file name or goes into the request: plain names and digits only.
  std::size_t link_dot = link.find('.');
  if (!IsSafeHostName(session.HomeName) || number.size() < 3 || number.size() > 11 || !AllDigits(number) ||
      session.sessionkey.size() != 8 || !AllDigits(session.sessionkey) || link_dot == std::string::npos ||
      !AllDigits(link.substr(0, link_dot)) || !AllDigits(link.substr(link_dot + 1)))
    exit_to_firsthtml(run, "Bad PATH_INFO");
  session.cachesubdir = number.substr(0, 2);
  session.uid = number.substr(2);
  glxU2(session, run.settings, session.HomeName);
  session.sessionnumber = 0;

  // A stub here that names the holder says with which hand-over the session went there.
  LocalCopy local = ReadLocalCopy(session);
  Ask first{holder, self, local.stub && local.named.host == holder ? local.named.count : 0};
  std::string reply =
      AskForSession(run, member,
                    "host=" + self + "&type=vdata&session=" + session.HomeName + ":" + session.cachesubdir +
                        session.uid + "&link=" + link + "&key=" + session.sessionkey + AskFields(first, until),
                    until);
  if (reply.size() < 8) exit_to_firsthtml(run, "Cluster netweb (1) returned no data");
  if (reply.compare(0, 7, "vdataOK") != 0)
    exit_to_firsthtml(run, "Cluster call (1) returned " + std::string(Excerpt(reply)));
  std::size_t at = 7;
  std::size_t digits = 0;
  while (at + digits < reply.size() && digits < 9 && IsAsciiDigit(static_cast<unsigned char>(reply[at + digits])))
    ++digits;
  if (digits == 0) exit_to_firsthtml(run, "Cluster netweb (1) data length mismatch");
  std::size_t length = std::strtoul(reply.substr(at, digits).c_str(), nullptr, 10);
  at += digits + 1;
  if (at > reply.size() || length > reply.size() - at)
    exit_to_firsthtml(run, "Cluster netweb (1) data length mismatch");
  session.ifileln = reply.substr(at, length);
  at += length;

  // From here on the session is this host's, under the session lock, which the resume then goes
  // on holding; one that may not enter here is still stored.
  const FetchCalls calls{"Cluster call (2) returned ", "Cluster netweb (2) returned no data", 8};
  Taken taken = TakeUpSession(run, first, std::move(reply), at, calls, until);
  if (!any_page && !SearchInListInsensitive(RecordPage(session.ifileln), jump)) {
    if (taken == Taken::kStored) MarkFetchedVariableFile(run);
    exit_message("Unauthorized Entry File");
  }
  run.engine->lock.fetched_session = true;
}

bool FetchMovedSession(Run& run) {
  ArmRunLimit(run);
  NetClock::time_point until = FetchDeadline(run);
  // No lock of this host is held while another host is asked: two hosts asking each other for
  // one session at once would each wait for the other.
  UnlockSession(run.engine->lock, run.session);
  const FetchCalls calls{"Cluster call (3) returned ", "Cluster netweb (3) returned no data", 16};
  return TakeUpSession(run, std::nullopt, std::string(), 0, calls, until) == Taken::kStored;
}
