/*
 * Carries a request that continues an existing session from its session lock up to the point where
 * the page can run. PrepareResumedSession loads the variable file under that lock, fetching it
 * from another host when it finds a stub, and settles the key before it touches the history. Under
 * the history lock the index is then opened and a record for the new page view is appended. The
 * helpers share the paths, key and numbers in run.session, and their failures leave through
 * exit_to_firsthtml.
 */
#include "engine/resume.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variable_file.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/history.h"
#include "engine/link_prefixes.h"
#include "engine/new_session.h"
#include "engine/session_fetch.h"
#include "engine/session_lock.h"
#include "files/sandbox.h"
#include "language/run.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/owner_only.h"
#include "platform/random15.h"
#include "settings/config.h"

namespace {

// Key, counter, save time of at most 28 bytes and the 8 bytes after it.
constexpr std::size_t kHeadBytes = kSessionKeySize + 6 + kSaveTimeMax + 8;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

OwnedFile OpenVariableFile(Run& run) {
  OwnedFile f = OpenFile(run.session.vtable, "rb");
  if (!f) exit_to_firsthtml(run, "Error opening session variable table");
  return f;
}

// A fetched session's history files: kept when their key is the session's, else made anew.
OwnedFile OpenFetchedHistory(Run& run) {
  Session& session = run.session;
  OwnedFile index = OpenFile(session.sessionheader, "r+b");
  const char* create_error = "Error creating session header file";
  const char* init_error = "Error initializing session header file";
  const char* data_error = "Error creating session history file";
  if (index) {
    std::string key(kSessionKeySize, '\0');
    // A short read counts as a mismatch, so a truncated index is also made anew.
    if (std::fread(key.data(), 1, key.size(), index.get()) == key.size() && key == session.sessionkey) return index;
    create_error = "Session key mismatch in session header file";
    init_error = "Error(2) initializing session header file";
    data_error = "Error (2) creating session history file";
  }
  index = CreateOwnerOnly(session.sessionheader, "w+b");
  if (!index) exit_to_firsthtml(run, create_error);
  const std::string& sessionkey = session.sessionkey;
  if (std::fwrite(sessionkey.data(), 1, sessionkey.size(), index.get()) != sessionkey.size())
    exit_to_firsthtml(run, init_error);
  if (!CreateOwnerOnly(session.sessiondata, "wb")) exit_to_firsthtml(run, data_error);
  return index;
}

// Unlike a fetched session, a missing or foreign index ends the resume here. get_ifileln needs the
// page view number from the URL, so this must run before ReservePageView replaces sessionnumber.
OwnedFile OpenHistoryAndFindLink(Run& run, const std::string& linkcode) {
  Session& session = run.session;
  OwnedFile index = OpenFile(session.sessionheader, "r+b");
  if (!index) exit_to_firsthtml(run, "Error(3) opening session header file");
  std::string key(kSessionKeySize, '\0');
  if (std::fread(key.data(), 1, key.size(), index.get()) != key.size() || key != session.sessionkey)
    exit_to_firsthtml(run, "Key mismatch(3) in session header file");
  if (get_ifileln(run, linkcode, session.sessionnumber) != 0)
    exit_to_firsthtml(run, "Link mismatch in session history file");
  return index;
}

// Reserves the new page view's record at the end of the index: three values, each the index's
// length, until the run saves its history.
void ReservePageView(Run& run, OwnedFile index) {
  Session& session = run.session;
  // The seek also allows the switch from reading the key to writing on the same stream.
  if (std::fseek(index.get(), 0, SEEK_END) != 0) exit_to_firsthtml(run, "Seek failed in session history file");
  long length = std::ftell(index.get());
  // This also catches the -1 that ftell returns on failure.
  if (length < static_cast<long>(kSessionKeySize)) exit_to_firsthtml(run, "Seek failed in session history file");
  // After the 8-byte key each page view takes three 4-byte values. A length of 8 gives number 1; a
  // length of 32 holds two records and gives (32 - 8) / 12 + 1 = 3.
  session.sessionnumber = (length - 8) / 12 + 1;
  static const char* const kWriteErrors[] = {"Error (1) writing to session history file",
                                             "Error (2) writing to session history file",
                                             "Error (3) writing to session history file"};
  for (const char* message : kWriteErrors) {
    std::string value;
    AppendInt32(value, length);
    if (std::fwrite(value.data(), 1, value.size(), index.get()) != value.size()) exit_to_firsthtml(run, message);
  }
  // Buffered bytes may reach the disk only at close, so a failure here counts as a failed write.
  if (CloseFile(index) != 0) exit_to_firsthtml(run, kWriteErrors[2]);
}

}  // namespace

void PrepareResumedSession(Run& run, const std::string& linkcode, const std::string& urlkey) {
  Session& session = run.session;
  // A token that names no session restarts before anything waits or is made.
  EngineState& engine = *run.engine;
  const bool& fetched_session = engine.lock.fetched_session;
  // The lock file is fulock while free and myflock while taken, so either one is enough to go on.
  if (!fetched_session && !Exists(session.fulock) && !Exists(session.myflock) && !Exists(session.vtable))
    exit_to_firsthtml(run, "Error opening session variable table");
  // A fetched session's lock was taken when its variable file was stored.
  if (!fetched_session) loclck(engine.lock, session);
  session.datenow = static_cast<long>(std::time(nullptr));
  SeedRandom15(run.random, static_cast<std::uint32_t>(session.datenow));

  OwnedFile variables = OpenVariableFile(run);
  std::string head(kHeadBytes, '\0');
  // Cut to the bytes actually read, so a short file is not judged by padding.
  head.resize(std::fread(head.data(), 1, head.size(), variables.get()));
  VariableFileHead stub;
  if (ReadVariableFileHead(head, &stub) && stub.moved) {
    // The key is checked before another host is asked on behalf of this URL.
    if (urlkey != stub.key) exit_to_firsthtml(run, "Variable table key mismatch");
    session.sessionkey = stub.key;
    // The fetch may replace the file by renaming, and a handle kept open would still read the old
    // stub.
    variables.reset();
    engine.lock.moved_session = FetchMovedSession(run);
    variables = OpenVariableFile(run);
  }
  VariableFileStatus status =
      ReadAllVariableTablesFromFile(run.vars, session, run.settings.config.timedif, variables.get());
  variables.reset();
  if (status == VARFILE_EXPIRED) exit_to_firsthtml(run, "Session expired");
  if (status != VARFILE_OK) exit_to_firsthtml(run, "Damaged session variable table");

  // A fetched session's token was not decomposed, so urlkey cannot be compared; a moved one was
  // compared with its stub. If the session turned out to be here after all, moved_session is false
  // and the key is compared below.
  if (fetched_session || engine.lock.moved_session) SetHostVariables(run);
  else if (urlkey != session.sessionkey) exit_to_firsthtml(run, "Variable table key mismatch");
  run.errors.debug = std::atoi(GetFirstCell(run.vars, "#DEBUG").c_str());

  // Held until the record is appended, because the page view number is derived from the index's
  // length.
  LockHist(engine.lock, session);
  session.sessionheader = SessionFileName(session.pathsys, session.uid, ".a");
  OwnedFile index = fetched_session ? OpenFetchedHistory(run) : OpenHistoryAndFindLink(run, linkcode);
  // Keeps the clicked link's page view before ReservePageView overwrites sessionnumber.
  session.linkpageview = fetched_session ? 0 : session.sessionnumber;
  ReservePageView(run, std::move(index));
  UnlockHist(engine.lock, session);

  Data* kudread = GetData(run.vars, "#KUDREAD");
  Data* kudwrite = GetData(run.vars, "#KUDWRITE");
  SandboxResume(run.files, kudread, kudwrite);
  run.output.sandboxed = InSandbox(run.files);
  DataFreeIfNecessary(kudread);
  DataFreeIfNecessary(kudwrite);

  if (EqualsIgnoreCase(GetFirstCell(run.vars, "KARVIS.IPSECURITY"), "ON")) {
    const char* address = ourGetenv("REMOTE_ADDR");
    // A missing REMOTE_ADDR is compared as the text ERROR, so it matches only a session that
    // stored that text.
    if (GetFirstCell(run.vars, "#REMOTE_ADDR") != (address ? address : "ERROR"))
      exit_to_firsthtml(run, "KARVIS.IPSECURITY Mismatch");
  }
  BuildResumeLinkPrefixes(run);
  session.doing_start = 0;
}
