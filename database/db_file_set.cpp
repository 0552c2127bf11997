#include "database/db_file_set.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_frame.h"
#include "database/db_header.h"
#include "database/db_state.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/link_resolve.h"
#include "platform/random_access_file.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

constexpr const char* kDbExts[] = {"conf", "db", "idx", "db2", "id2", "tdb", "tdx", "jnl", "cf2", "wuk", "ulk", "wlk"};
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
std::string Anchored(const Settings& settings, std::string name) {
  fix_slashes(name);
  AddCurrentDirectory(settings, name);
  return name;
}

// The order in which a database's files go: the data file first, so that a run killed part way
// leaves no database rather than one that lacks files.
std::vector<DbFileTail> DataFileFirst(std::vector<DbFileTail> tails) {
  std::stable_partition(tails.begin(), tails.end(), [](const DbFileTail& t) { return !t.group && t.ext == "db"; });
  return tails;
}

// The files an exchange replaces or clears, which whole-database operations hand over that way.
bool IsExchanged(const DbFileTail& tail) {
  return tail.group || tail.ext == "conf" || tail.ext == "db" || tail.ext == "idx" || tail.ext == "db2" ||
         tail.ext == "id2" || tail.ext == "tdb" || tail.ext == "tdx" || tail.ext == "cf2";
}

}  // namespace

bool GroupFieldNames(const Settings& settings, Files& files, DatabaseState& dbstate, Errors& errors,
                     std::string_view dbname, const char* open_failure, bool mark_open_failed,
                     std::vector<std::string>* groups) {
  const std::string formed = std::string(dbname) + ".db";
  RandomAccessFile file;
  const std::string path = DbFileName(settings, files, dbname, "db", kKudRead);
  if (path.empty() || !file.Open(path, RandomAccessFile::kRead)) {
    if (mark_open_failed) dbstate.global_dbopenfailed = true;
    ErrmsgPrintf(errors, open_failure, formed.c_str());
    return false;
  }
  if (!read_db_header(dbstate, errors, dbname, file)) return false;
  *groups = GroupFieldNamesOf(dbstate.fields);
  return true;
}

bool DeleteDBFiles(const Settings& settings, Files& files, Errors& errors, std::string_view dbname,
                   const std::vector<std::string>& groups) {
  for (const DbFileTail& tail : DataFileFirst(FileTails(groups))) {
    const std::string path = DbFileName(settings, files, dbname, tail.ext, kKudWrite);
    // The data file refused leaves the database whole; once it is gone there is no database, and
    // what stays of its other files is no database's.
    if (!path.empty() && IsRegularFile(path) && !RemoveFile(path) && tail.ext == "db") {
      SetErrmsg(errors, "File Delete Failed");
      return false;
    }
  }
  return true;
}

namespace {

// The files an exchange replaces (data file, index, word sub-indexes) and the schema are copied
// to the target's new files under its mark (`mark_text`, a move's), then take their places all
// at once. A failure leaves the target as it was and reports `failure`; so does a look at a
// source file that cannot tell whether it is there. Afterwards the target holds the source's
// files alone: a schema or word sub-index of its own that the source lacks goes with the
// exchange, its mark naming them for a next lock that finishes it; `target_own` names the
// target's files where it has them (a move's new names follow the source's tree). `then` runs
// under the mark once the target has them; false from it keeps the mark for the next lock.
bool GiveToTarget(Errors& errors, const DbPhysicalName& source, const DbPhysicalName& target_name,
                  const DbPhysicalName& target_own, const std::vector<std::string>& groups, const char* failure,
                  std::string_view mark_text = {}, const std::function<bool()>& then = nullptr) {
  auto refused = [&] {
    SetErrmsg(errors, failure);
    return false;
  };
  // The target's own groups, whose word sub-indexes it keeps unless the source has them.
  std::vector<std::string> own;
  if (!AddGroupsOf(errors, target_name("db"), &own)) return refused();
  ExchangeFiles target = ExchangeFilesOf(target_name, groups);
  // The new data file first, the schema last: a new schema stands beside a new data file.
  std::vector<std::pair<std::string, std::string>> given{{source("db"), target.db2}, {source("idx"), target.id2}};
  for (std::size_t k = 0; k < groups.size(); ++k)
    given.emplace_back(source("-" + groups[k] + ".idx"), target.words[k].first);
  given.emplace_back(source("conf"), target.cf2);
  std::vector<Presence> found;
  for (const auto& pair : given) found.push_back(pair.first.empty() ? Presence::kNone : FilePresence(pair.first));
  const Presence existing = FilePresence(target.db);
  if (existing == Presence::kUnknown || std::find(found.begin(), found.end(), Presence::kUnknown) != found.end())
    return refused();
  // What the source lacks goes from the target.
  if (found.back() == Presence::kNone) target.gone.push_back(target_own("conf"));
  for (std::size_t k = 0; k < groups.size(); ++k)
    if (found[2 + k] == Presence::kNone) target.gone.push_back(target_own("-" + groups[k] + ".idx"));
  for (const std::string& g : own)
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) target.gone.push_back(target_own("-" + g + ".idx"));
  RemoveNewFiles(target);
  RebuildMark mark(target.jnl, GoneMarkText(target.jnl, target.gone, existing == Presence::kFile).append(mark_text));
  auto refuse = [&] {
    RemoveNewFiles(target);
    return refused();
  };
  if (!mark.IsSet()) return refuse();
  for (std::size_t k = 0; k < given.size(); ++k) {
    if (found[k] == Presence::kNone) continue;
    if (given[k].second.empty() || !CopyFileReplacing(given[k].first, given[k].second).ok()) return refuse();
  }
  if (!ExchangeDatabase(errors, target, found[1] == Presence::kFile)) return refused();
  // What could not go is the next lock's, under the mark.
  const bool alone = std::all_of(target.gone.begin(), target.gone.end(),
                                 [](const std::string& path) { return FilePresence(path) == Presence::kNone; });
  if (!alone || (then && !then())) mark.Keep();
  return true;
}

// The physical names of the source's files that the target is given (its data file, index, word
// sub-indexes and schema, by their extensions as DbFileName takes them), one resolution for all:
// empty where there is no such file. None when a look could not tell: a look that failed while
// a name was resolved would take the file for absent on its side.
std::optional<std::map<std::string, std::string, std::less<>>> GivenSourceFiles(const Settings& settings, Files& files,
                                                                                std::string_view source,
                                                                                const std::vector<std::string>& groups,
                                                                                int kud_access_type) {
  std::vector<std::string> exts{"db", "idx", "conf"};
  for (const std::string& g : groups) exts.push_back("-" + g + ".idx");
  std::vector<std::string> suffixes;
  for (const std::string& ext : exts) suffixes.push_back(ext[0] == '-' ? ext : "." + ext);
  std::optional<std::vector<std::string>> found = ExistingFileNames(settings, files, source, suffixes, kud_access_type);
  if (!found) return std::nullopt;
  std::map<std::string, std::string, std::less<>> names;
  for (std::size_t k = 0; k < exts.size(); ++k) names[exts[k]] = (*found)[k];
  return names;
}

}  // namespace

bool CopyDBFiles(const Settings& settings, Files& files, Errors& errors, std::string_view oldname,
                 std::string_view newname, const std::vector<std::string>& groups) {
  const auto given = GivenSourceFiles(settings, files, oldname, groups, kKudRead);
  if (!given) {
    SetErrmsg(errors, "File Copy Failed");
    return false;
  }
  // The old database's temporaries belong to no operation under way: its write lock is held.
  const DbPhysicalName target = [&](std::string_view ext) {
    return DbFileName(settings, files, newname, ext, kKudWrite);
  };
  if (!GiveToTarget(
          errors, [&](std::string_view ext) { return given->find(ext)->second; }, target, target, groups,
          "File Copy Failed"))
    return false;
  // The target has the database: the lock files follow as they can (a lock makes missing ones).
  for (const DbFileTail& tail : FileTails(groups)) {
    if (IsExchanged(tail) || tail.ext == "jnl") continue;
    const std::string from = DbFileName(settings, files, oldname, tail.ext, kKudRead);
    if (from.empty() || FilePresence(from) != Presence::kFile) continue;
    const std::string to = DbFileName(settings, files, newname, tail.ext, kKudWrite);
    if (!to.empty()) CopyFileReplacing(from, to);
  }
  return true;
}

bool RenameDBFiles(const Settings& settings, Files& files, Errors& errors, std::string_view oldname,
                   std::string_view newname, const std::vector<std::string>& groups) {
  // Every name first: a bad one refuses the move before anything changes.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> names;  // ext: old and new physical name
  const EngineConfig& config = settings.config;
  for (const DbFileTail& tail : FileTails(groups)) {
    const std::string from = DbFileName(settings, files, oldname, tail.ext, kKudWrite);
    // Both names as the resolver takes them: below the current directory when relative, their
    // "." and ".." steps folded. What the old file's physical name holds before it is the
    // tree's root, where the new files land.
    const std::string old_tail = FoldParentSteps(Anchored(settings, ScriptName(oldname, tail)));
    const char* bad = tail.group ? "Bad GRP filename: %s" : "Bad filename: %s";
    if (from.size() < old_tail.size() || from.compare(from.size() - old_tail.size(), old_tail.size(), old_tail) != 0) {
      ErrmsgPrintf(errors, bad, ScriptName(oldname, tail).c_str());
      return false;
    }
    // A new name that climbs out of both trees is refused.
    const std::string to =
        FoldParentSteps(from.substr(0, from.size() - old_tail.size()) + Anchored(settings, ScriptName(newname, tail)));
    if (!InFileTrees(config, to)) {
      ErrmsgPrintf(errors, bad, ScriptName(newname, tail).c_str());
      return false;
    }
    names[tail.ext] = {from, to};
  }
  // A source file found under another name than its own resolution gave, or a look that could
  // not tell, refuses the move: that resolution took the file for absent.
  const auto given = GivenSourceFiles(settings, files, oldname, groups, kKudWrite);
  if (!given || std::any_of(given->begin(), given->end(), [&](const auto& file) {
        return !file.second.empty() && file.second != names[file.first].first;
      })) {
    SetErrmsg(errors, "File Rename Failed");
    return false;
  }
  auto old_name = [&](std::string_view ext) { return names.find(ext)->second.first; };
  auto new_name = [&](std::string_view ext) { return names.find(ext)->second.second; };
  // The target's files where it has them, which may be apart from where the source's go.
  auto target_own = [&](std::string_view ext) { return DbFileName(settings, files, newname, ext, kKudWrite); };
  // The source's files as they go once the target has the database: the data file first, so
  // that no database is left that lacks files; its lock files stay with the lock; its mark last.
  const std::vector<DbFileTail> tails = FileTails(groups);
  std::vector<std::string> source_files;
  for (const DbFileTail& tail : DataFileFirst(tails))
    if (IsExchanged(tail)) source_files.push_back(names[tail.ext].first);
  source_files.push_back(old_name("jnl"));
  const std::string source_text = MoveMarkText(old_name("jnl"), old_name("db"), new_name("db"), source_files),
                    target_text = MoveMarkText(new_name("jnl"), old_name("db"), new_name("db"), source_files);
  // Both names are marked while the target takes the database: the next lock of either
  // finishes the move once the target has it, or takes it back before.
  RebuildMark source_mark(old_name("jnl"), source_text);
  if (!source_mark.IsSet()) {
    SetErrmsg(errors, "File Rename Failed");
    return false;
  }
  if (!GiveToTarget(errors, old_name, new_name, target_own, groups, "File Rename Failed", target_text, [&] {
        // The source's mark goes with its files.
        source_mark.Keep();
        return FinishMove(new_name("jnl"), target_text);
      }))
    return false;
  // The lock files follow, copied where a rename is refused (a lock makes missing ones).
  for (const DbFileTail& tail : tails) {
    if (IsExchanged(tail) || tail.ext == "jnl") continue;
    const auto& [from, to] = names[tail.ext];
    RemoveFile(to);
    if (FilePresence(from) == Presence::kFile && !RenameReplace(from, to) && CopyFileReplacing(from, to).ok())
      RemoveFile(from);
  }
  return true;
}

bool do_kill_db(const DbContext& cx, std::string_view dbname) {
  std::vector<std::string> groups;
  return GroupFieldNames(cx.settings, cx.files, cx.db.dbstate, cx.errors, dbname, "error opening input DB file %s",
                         false, &groups) &&
         DeleteDBFiles(cx.settings, cx.files, cx.errors, dbname, groups);
}

bool do_copy_db_files(const DbContext& cx, std::string_view olddbname, std::string_view newdbname) {
  std::vector<std::string> groups;
  return GroupFieldNames(cx.settings, cx.files, cx.db.dbstate, cx.errors, olddbname, "error opening input DB file: %s",
                         true, &groups) &&
         CopyDBFiles(cx.settings, cx.files, cx.errors, olddbname, newdbname, groups);
}

bool do_rename_db(const DbContext& cx, std::string_view olddbname, std::string_view newdbname) {
  std::vector<std::string> groups;
  return GroupFieldNames(cx.settings, cx.files, cx.db.dbstate, cx.errors, olddbname, "error opening input DB file: %s",
                         true, &groups) &&
         RenameDBFiles(cx.settings, cx.files, cx.errors, olddbname, newdbname, groups);
}

bool SameDatabase(const Settings& settings, Files& files, std::string_view a, std::string_view b) {
  const std::string pa = DbFileName(settings, files, a, "db", kKudWrite),
                    pb = DbFileName(settings, files, b, "db", kKudWrite);
  if (pa.empty() || pb.empty()) return false;
  // Where both names lead, doubled slashes, steps and links folded: a database not yet there has
  // one lock file for both, which the second lock would wait for.
  const std::optional<std::string> ra = ResolveLinks(pa), rb = ResolveLinks(pb);
  return (ra && rb && *ra == *rb) || IsSameFile(pa, pb);
}

bool LockedBefore(const Settings& settings, Files& files, std::string_view a, std::string_view b) {
  const auto where = [&](std::string_view name) {
    const std::string path = DbFileName(settings, files, name, "lck", 1);
    return ResolveLinks(path).value_or(path);
  };
  return where(a) <= where(b);
}
