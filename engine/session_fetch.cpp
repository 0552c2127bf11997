#include "engine/session_fetch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
// A session that moved on more often than this between two requests is lost in a loop.
constexpr int kMaxHops = 4;
// A fetch, all its hops together, is given up after this; the run limit bounds it too.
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

// One session request to a member host within what is left of the fetch's time: the reply
// body, empty when the host did not answer. A run whose time ran out meanwhile ends here.
std::string AskForSession(Run& run, const MemberFile& member, const std::string& query, NetClock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::seconds>(until - NetClock::now()).count();
  if (left < 1) return std::string();
  HttpRequest request;
  request.url = member.base_url() + "/req";
  request.method = "GET";
  request.data = query;
  request.maxsize = kMaxReplyBytes;
  request.maxtime = static_cast<long>(left);
  request.reconnect = true;
  HttpReply reply = HttpFetch(run.net, request);
  CheckRunLimit(run.limit, run.output);
  if (!reply.ok) return std::string();
  return std::string(reply.body());
}

// The host a stub names ("newhost=" already taken off): up to its '/'.
std::string NextHost(Run& run, std::string_view rest, const char* missing) {
  std::size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (host.size() > kMaxHostName) exit_to_firsthtml(run, "Cluster hostname too long in variable table");
  // A host name becomes a file name.
  if (host.empty() || !IsSafeHostName(host)) exit_to_firsthtml(run, missing);
  return std::string(host);
}

constexpr std::string_view kNewHost = "newhost=";
bool MovedOn(std::string_view rest) { return rest.substr(0, kNewHost.size()) == kNewHost; }

// The variable file from a member's reply: key and save time of now, then the scopes as the
// other host stored them. Written whole and renamed into place, under the session lock.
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

// The guest session's folder, names and free locks (its history lock and session lock), made
// when this host has not held the session before.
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

// The fields that name the session in a session request.
std::string SessionFields(const Session& session) {
  return "&session=" + session.HomeName + ":" + session.cachesubdir + session.uid + "&key=" + session.sessionkey;
}

// What a session request adds when this host holds no copy of the session: a host whose stub
// still keeps the session it handed here hands it again.
const char* CopyField(bool none) { return none ? "&copy=none" : ""; }

// Follows "newhost=" answers from host to host; answers the scopes of the session, and in *giver
// the host whose answer they are (unchanged when no host was asked). A session is never fetched
// from this host itself: when the answers lead here, *here is set instead.
std::string_view FollowMoves(Run& run, std::string& reply, std::size_t at, const char* call_failed, const char* no_data,
                             std::size_t shortest, NetClock::time_point until, bool copy_none, std::string* giver,
                             bool* here) {
  Session& session = run.session;
  *here = false;
  std::string_view rest = std::string_view(reply).substr(at);
  for (int hop = 0; MovedOn(rest); ++hop) {
    if (hop == kMaxHops) exit_to_firsthtml(run, "Cluster session moved too many times");
    std::string host = NextHost(run, rest.substr(kNewHost.size()), "Cluster hostname not in variable table");
    if (host == run.settings.config.MemberName) {
      *here = true;
      return rest;
    }
    MemberFile member(run, host);
    if (!member.complete()) exit_to_firsthtml(run, "Missing fields in cluster host file for " + host);
    reply = AskForSession(run, member,
                          "host=" + run.settings.config.MemberName + "&type=vdata&flag=nohistory" +
                              SessionFields(session) + CopyField(copy_none),
                          until);
    *giver = host;
    if (reply.size() < shortest) exit_to_firsthtml(run, no_data);
    if (reply.compare(0, 7, "vdataOK") != 0)
      exit_to_firsthtml(run, std::string(call_failed) + std::string(Excerpt(reply)));
    rest = std::string_view(reply).substr(7);
  }
  return rest;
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

// Whether this host's variable file belongs to the session: it holds the session's key.
bool HoldsSessionKey(const Session& session) {
  std::string bytes;
  if (!ReadWholeFile(session.vtable, bytes)) return false;
  VariableFileHead head;
  return ReadVariableFileHead(bytes, &head) && head.key == session.sessionkey;
}

// Tells the host that handed this host the session that it took it, so that the stub there lets
// go of the copy it kept. Nothing here depends on its answer.
void SayTaken(Run& run, const std::string& giver, NetClock::time_point until) {
  MemberFile member(run, giver);
  if (!member.complete()) return;
  AskForSession(run, member,
                "host=" + run.settings.config.MemberName + "&type=vdata&flag=taken" + SessionFields(run.session),
                until);
}

// The session went from here to a host that never took it: the copy this host's stub kept
// becomes its variable file again, as it was before the hand-over. False when there is none.
bool TakeBackKeptSession(Run& run) {
  Session& session = run.session;
  std::string bytes;
  HandedStub stub;
  if (!ReadWholeFile(session.vtable, bytes) || bytes.compare(0, kSessionKeySize, session.sessionkey) != 0 ||
      !ReadHandedStub(bytes, &stub) || stub.kept.empty())
    return false;
  if (!WriteFileReplacing(session.vtable, session.sessionkey + std::string(stub.kept), kOwnerOnlyFile))
    exit_to_firsthtml(run, "Cannot save cluster variable table");
  return true;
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
  NetClock::time_point until = NetClock::now() + kFetchTime;
  if (holder == run.settings.config.MemberName) exit_to_firsthtml(run, "Missing original hostname in PATH_INFO");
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

  // No lock of this host is held while another host is asked: two hosts handing one session to
  // each other at once would each wait for the other.
  bool held = HoldsSessionKey(session);
  std::string reply = AskForSession(run, member,
                                    "host=" + run.settings.config.MemberName +
                                        "&type=vdata&session=" + session.HomeName + ":" + session.cachesubdir +
                                        session.uid + "&link=" + link + "&key=" + session.sessionkey + CopyField(!held),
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

  // From here on the fetched copy is this host's: it is stored under the session lock, which
  // the resume then goes on holding.
  if (!any_page && !SearchInListInsensitive(RecordPage(session.ifileln), jump)) {
    std::string_view scopes = std::string_view(reply).substr(at);
    loclck(run.engine->lock, session);
    SaveClusterVtable(run, scopes);
    if (!MovedOn(scopes)) {
      MarkFetchedVariableFile(run);
      SayTaken(run, holder, until);
    }
    exit_message("Unauthorized Entry File");
  }
  bool here = false;
  std::string giver = holder;
  std::string_view scopes = FollowMoves(run, reply, at, "Cluster call (2) returned ",
                                        "Cluster netweb (2) returned no data", 8, until, !held, &giver, &here);
  loclck(run.engine->lock, session);
  if (!here) {
    // Handed again because this host had none, while a run here took it up meanwhile: this
    // host's copy is the session's.
    if (held || !HoldsSessionKey(session)) SaveClusterVtable(run, scopes);
    SayTaken(run, giver, until);
  } else if (HoldsSessionKey(session)) {
    // The session came here already (a link followed twice); the stub there may keep a copy still.
    SayTaken(run, giver, until);
  } else if (!TakeBackKeptSession(run)) {
    exit_to_firsthtml(run, "Cluster hostname not in variable table");
  }
  run.engine->lock.fetched_session = true;
}

bool FetchMovedSession(Run& run, const std::string& newhost) {
  ArmRunLimit(run);
  NetClock::time_point until = NetClock::now() + kFetchTime;
  std::string first = NextHost(run, newhost, "Cluster hostname missing in variable table");
  std::string reply = "vdataOKnewhost=" + first + "/";
  bool here = false;
  std::string giver;
  std::string_view scopes = FollowMoves(run, reply, 7, "Cluster call (3) returned ",
                                        "Cluster netweb (3) returned no data", 16, until, true, &giver, &here);
  // The session never left: the stub that sent it away kept it, or this host holds only the stub.
  if (here) {
    if (!TakeBackKeptSession(run)) exit_to_firsthtml(run, "Cluster hostname not in variable table");
    return false;
  }
  SaveClusterVtable(run, scopes);
  SayTaken(run, giver, until);
  return true;
}
