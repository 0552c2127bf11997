/*
 * Reads and writes the files that page code names, choosing by name between this host and another
 * member host. SplitScriptName refuses the name, gives a host and path, or gives a local name that
 * constructfilename resolves for reading or writing. Remote reads go through the session's scratch
 * file so that GetFile parses both kinds; remote writes build the delimited text in memory and
 * send it in one call.
 */
#include "language/script_files.h"

#include <cstdio>
#include <string>

#include "core/data.h"
#include "core/guarded_file.h"
#include "core/session.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "library/delimited_files.h"
#include "library/delimited_writer.h"
#include "library/file_status.h"
#include "settings/settings.h"

namespace {

// A null message leaves the tag results untouched. The caller gets an error value, not a null
// pointer.
Data* ReadFailed(Variables& vars, const char* message) {
  SetFileStatus(vars, false);
  if (message) SetTagResults(vars, "FALSE", message);
  return DataCreateError();
}

// A file on another member host, fetched whole into the session's scratch file and read from
// there as a local one would be.
Data* ReadMemberHostFile(Variables& vars, const Session& session, Files& files, Errors& errors, const ScriptName& name,
                         const char* delimiter) {
  SetFileStatus(vars, true);
  std::string bytes;
  if (!GetWholeClusterFile(vars, files, name.host, name.path, &bytes)) return ReadFailed(vars, nullptr);
  {
    // The inner scope ends the writing before GetFile opens the same path.
    GuardedFile out = myfopen(session.ofile, "wb");
    if (!out) return ReadFailed(vars, "Error Opening Output File");
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    // The close comes first in the test so that it also happens after a short write. Its result
    // counts because buffered bytes may reach the disk only then: 5000 bytes accepted by fwrite
    // can still fail here. An empty file passes, as 0 equals 0.
    if (myfclose(out) != 0 || !written) {
      std::remove(session.ofile.c_str());
      return ReadFailed(vars, "Error Writing Output File");
    }
  }
  SetCopyResults(vars, true, static_cast<long>(bytes.size()), static_cast<long>(bytes.size()));
  Data* path = DataCreateString(session.ofile);
  Data* text = GetFile(vars, errors, path, delimiter);
  DataFreeIfNecessary(path);
  std::remove(session.ofile.c_str());
  return text;
}

}  // namespace

Data* ReadScriptFile(Variables& vars, const Session& session, const Settings& settings, Files& files, Errors& errors,
                     const Data* name, const char* delimiter) {
  ScriptName split = SplitScriptName(settings, files, name->first());
  if (split.refused()) return ReadFailed(vars, nullptr);
  if (split.remote()) return ReadMemberHostFile(vars, session, files, errors, split, delimiter);
  Data* path = DataCreateString(constructfilename(settings, files, split.local, kKudRead));
  Data* text = GetFile(vars, errors, path, delimiter);
  DataFreeIfNecessary(path);
  return text;
}

// The name is not split here; it is resolved whole as a local name.
Data* ReadScriptRows(Variables& vars, const Settings& settings, Files& files, Errors& errors, const Data* name,
                     const Data* rows, const char* delimiter) {
  return GetRow(vars, errors, constructfilename(settings, files, name->first(), kKudRead), rows, delimiter);
}

bool WriteScriptFile(Variables& vars, const Settings& settings, Files& files, Errors& errors, const Data* name,
                     const Data* value, const char* delimiter, int append) {
  // An absent delimiter becomes an empty string for both the local and the remote write.
  const char* dlmin = delimiter ? delimiter : "";
  ScriptName split = SplitScriptName(settings, files, name->first());
  if (split.refused()) {
    SetFileStatus(vars, false);
    return false;
  }
  if (!split.remote())
    return PutOrAppFile(vars, errors, constructfilename(settings, files, split.local, kKudWrite), value, dlmin, append);
  SetFileStatus(vars, true);
  std::string bytes;
  if (!ReadableDelimitedText(vars, errors, value, dlmin, &bytes)) return false;
  std::string length = std::to_string(bytes.size());
  Data* first = nullptr;
  Data* second = nullptr;
  bool sent = CallClusterFunc(vars, files, split.host, append ? "appfile" : "putfile",
                              {split.path, bytes, "0", length, length}, &first, &second);
  // Replies are freed before the outcome is tested, so a failed call does not leak them.
  if (first) DataFree(first);
  if (second) DataFree(second);
  if (!sent) {
    SetFileStatus(vars, false);
    return false;
  }
  return true;
}

// Returns null for an absent delimiter, otherwise a pointer into its first string, usable only
// while that string lives unchanged.
const char* DelimiterText(const Data* delimiter) { return delimiter ? delimiter->first().c_str() : nullptr; }
