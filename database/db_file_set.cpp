#include "database/db_file_set.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/db_frame.h"
#include "database/db_header.h"
#include "database/db_state.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

constexpr const char* kDbExts[] = {"conf", "db", "idx", "db2", "id2", "tdb", "tdx", "wuk", "ulk", "wlk"};
constexpr const char* kGrpExts[] = {"idx", "id2"};

struct DbFileTail {
  std::string ext;  // as DbFileName takes it
  bool group;
};

// Every file a database may have, data files first, then the word sub-indexes.
std::vector<DbFileTail> FileTails(const std::vector<std::string>& groups) {
  std::vector<DbFileTail> tails;
  for (const char* ext : kDbExts) tails.push_back({ext, false});
  for (const char* ext : kGrpExts)
    for (const std::string& g : groups) tails.push_back({"-" + g + "." + ext, true});
  return tails;
}

// The script name of one file: the stem and its extension, as DbFileName forms it.
std::string ScriptName(std::string_view stem, const DbFileTail& tail) {
  return std::string(stem) + (tail.group ? "" : ".") + tail.ext;
}

// A script name below the current directory when it is relative.
std::string Anchored(std::string name) {
  fix_slashes(name);
  AddCurrentDirectory(database_hooks.settings(), name);
  return name;
}

int ResultTable(Errors& errors, int result, Data* returndata) {
  if (result != 0) {
    DbSetFalse(returndata, errors.errmsg);
    return -1;
  }
  DbSetTrue(returndata);
  return 0;
}

}  // namespace

bool GroupFieldNames(Files& files, DatabaseState& dbstate, Errors& errors, std::string_view dbname, const char* open_failure, bool mark_open_failed,
                     std::vector<std::string>* groups) {
  const std::string formed = std::string(dbname) + ".db";
  RandomAccessFile file;
  const std::string path = DbFileName(files, dbname, "db", kKudRead);
  if (path.empty() || !file.Open(path, RandomAccessFile::kRead)) {
    if (mark_open_failed) dbstate.global_dbopenfailed = true;
    ErrmsgPrintf(errors, open_failure, formed.c_str());
    return false;
  }
  if (read_db_header(dbstate, errors, dbname, file) != 0) return false;
  groups->clear();
  for (const DbField& f : dbstate.fields)
    if (f.group()) groups->push_back(f.name);
  return true;
}

int DeleteDBFiles(Files& files, std::string_view dbname, const std::vector<std::string>& groups) {
  for (const DbFileTail& tail : FileTails(groups)) {
    const std::string path = DbFileName(files, dbname, tail.ext, kKudWrite);
    if (!path.empty() && IsRegularFile(path)) RemoveFile(path);
  }
  return 0;
}

int CopyDBFiles(Files& files, Errors& errors, std::string_view oldname, std::string_view newname, const std::vector<std::string>& groups) {
  for (const DbFileTail& tail : FileTails(groups)) {
    const std::string from = DbFileName(files, oldname, tail.ext, kKudRead);
    if (from.empty() || !IsRegularFile(from)) continue;
    const std::string to = DbFileName(files, newname, tail.ext, kKudWrite);
    if (to.empty() || !CopyFileReplacing(from, to).ok()) {
      SetErrmsg(errors, "File Copy Failed");
      return -1;
    }
  }
  return 0;
}

int RenameDBFiles(Files& files, Errors& errors, std::string_view oldname, std::string_view newname, const std::vector<std::string>& groups) {
  for (const DbFileTail& tail : FileTails(groups)) {
    const std::string target = DbFileName(files, newname, tail.ext, kKudWrite);
    if (!target.empty() && IsRegularFile(target)) RemoveFile(target);
    const std::string from = DbFileName(files, oldname, tail.ext, kKudWrite);
    // Both names as the resolver takes them: below the current directory when relative, their
    // "." and ".." steps folded. What the old file's physical name holds before it is the
    // tree's root, where the new files land.
    const std::string old_tail = FoldParentSteps(Anchored(ScriptName(oldname, tail)));
    const char* bad = tail.group ? "Bad GRP filename: %s" : "Bad filename: %s";
    if (from.size() < old_tail.size() || from.compare(from.size() - old_tail.size(), old_tail.size(), old_tail) != 0) {
      ErrmsgPrintf(errors, bad, from.c_str());
      return -1;
    }
    // A new name that climbs out of both trees is refused.
    const std::string to = FoldParentSteps(from.substr(0, from.size() - old_tail.size()) + Anchored(ScriptName(newname, tail)));
    const EngineConfig& config = database_hooks.settings().config;
    if (!LiesInTree(to, config.pathhtml) && !LiesInTree(to, config.physicalpathpublic)) {
      ErrmsgPrintf(errors, bad, to.c_str());
      return -1;
    }
    if (IsRegularFile(from) && !RenameReplace(from, to)) {
      SetErrmsg(errors, "File Rename Failed");
      return -1;
    }
  }
  return 0;
}

int do_kill_db(Files& files, DatabaseState& dbstate, Errors& errors, std::string_view dbname, Data* returndata) {
  std::vector<std::string> groups;
  if (!GroupFieldNames(files, dbstate, errors, dbname, "error opening input DB file %s", false, &groups)) return ResultTable(errors, -1, returndata);
  return ResultTable(errors, DeleteDBFiles(files, dbname, groups), returndata);
}

int do_copy_db_files(Files& files, DatabaseState& dbstate, Errors& errors, std::string_view olddbname, std::string_view newdbname, Data* returndata) {
  std::vector<std::string> groups;
  if (!GroupFieldNames(files, dbstate, errors, olddbname, "error opening input DB file: %s", true, &groups)) return ResultTable(errors, -1, returndata);
  return ResultTable(errors, CopyDBFiles(files, errors, olddbname, newdbname, groups), returndata);
}

int do_rename_db(Files& files, DatabaseState& dbstate, Errors& errors, std::string_view olddbname, std::string_view newdbname, Data* returndata) {
  std::vector<std::string> groups;
  if (!GroupFieldNames(files, dbstate, errors, olddbname, "error opening input DB file: %s", true, &groups)) return ResultTable(errors, -1, returndata);
  return ResultTable(errors, RenameDBFiles(files, errors, olddbname, newdbname, groups), returndata);
}

bool SameDatabase(Files& files, std::string_view a, std::string_view b) {
  const std::string pa = DbFileName(files, a, "db", kKudWrite), pb = DbFileName(files, b, "db", kKudWrite);
  if (pa.empty() || pb.empty()) return false;
  return FoldParentSteps(pa) == FoldParentSteps(pb) || IsSameFile(pa, pb);
}
