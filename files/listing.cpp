/*
 * Builds tables of names, sizes and dates for what lies in the private and public trees. A listing
 * resolves one name to two physical directories, reads the private one and then the public one
 * into a shared Listing, and turns that into rows. The order matters, because the public pass
 * looks up the private directories already read to show a shared name once. FILEINFO gathers
 * nothing and tests its one name in both trees directly.
 */
#include "files/listing.h"

#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/directories.h"
#include "settings/config.h"

namespace {

struct Entry {
  std::string name;
  std::string date;
  std::string size;
  std::string ppriv;
  bool directory = false;
};

// Each group is kept in the order read and shown the other way round: newest first.
struct Listing {
  std::vector<Entry> dirs;
  std::vector<Entry> files;
  // Runs parallel to dirs, so Add pushes to both. A dropped row is only marked, since erasing it
  // would shift the places kept in private_dirs.
  std::vector<bool> dropped;                                  // of dirs: shown once, as MIRROR
  std::unordered_map<std::string, std::size_t> private_dirs;  // name -> place in dirs
  bool five_cells = false;

  bool HasPrivateDirectory(const std::string& name) const { return private_dirs.count(name) != 0; }
  void DropPrivateDirectory(const std::string& name) {
    // Call this only after HasPrivateDirectory said yes: the iterator is used without a test for
    // end().
    auto it = private_dirs.find(name);
    dropped[it->second] = true;
    private_dirs.erase(it);
  }
  void Add(Entry e, bool public_side) {
    if (!e.directory) {
      files.push_back(std::move(e));
      return;
    }
    // The size before the push is the place the entry is about to get. The name is copied here
    // because the next line moves the entry away.
    if (!public_side) private_dirs.emplace(e.name, dirs.size());
    dirs.push_back(std::move(e));
    dropped.push_back(false);
  }
};

std::string ListingDate(const OpenedStatus& status) {
  std::tm t{};
  std::time_t when = status.modified;
  if (!status.known || !localtime_r(&when, &t)) return "Unknown";
  // tm_year counts from 1900, so 124 (the year 2024) is shown as 24 and 99 (1999) stays 99. tm_mon
  // counts from 0, hence the + 1 below.
  int year = t.tm_year >= 100 ? t.tm_year - 100 : t.tm_year;
  return Fmt("%02d/%02d/%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, year, t.tm_hour, t.tm_min, t.tm_sec);
}

Entry MakeEntry(std::string name, const OpenedStatus& status, bool directory, std::string ppriv) {
  Entry e;
  e.name = std::move(name);
  e.date = ListingDate(status);
  e.size = status.known ? std::to_string(status.size) : "0";
  e.directory = directory;
  e.ppriv = std::move(ppriv);
  return e;
}

// The entry of a physical name: a directory, else a file that opens for reading, else none.
bool EntryOf(const std::string& physical, std::string name, std::string ppriv, Entry* entry) {
  OpenedStatus status;
  // The name and ppriv are moved only in the branch that succeeds, so a failed try as a directory
  // leaves them whole for the try as a file.
  if (OpenAndStat(physical, true, &status)) {
    *entry = MakeEntry(std::move(name), status, true, std::move(ppriv));
    return true;
  }
  if (OpenAndStat(physical, false, &status)) {
    *entry = MakeEntry(std::move(name), status, false, std::move(ppriv));
    return true;
  }
  return false;
}

// The first step of `name` below `root`; empty when the name does not lie below it.
std::string TopPartBelow(std::string_view name, std::string_view root) {
  // The size test also guarantees that the rest is not empty when its first character is read.
  // With root "/srv/pub" and name "/srv/pub/cgi/bin" the rest is "/cgi/bin" and the result "cgi";
  // a root that ends in '/' leaves no slash to remove.
  if (name.size() <= root.size() || !LiesInTree(name, root)) return std::string();
  std::string_view rest = name.substr(root.size());
  if (rest[0] == '/') rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find('/')));
}

// The CGI directory is hidden from the listing of / where it lies in the public tree.
std::string HiddenAtRoot(const Settings& settings, const std::string& publicdir) {
  const std::string& publicroot = settings.config.physicalpathpublic;
  if (publicdir != publicroot) return std::string();
  return TopPartBelow(settings.config.pathcgi, publicroot);
}

void ReadSide(const EngineConfig& config, const std::string& physicaldir, const std::string& hidden, bool public_side,
              Listing* listing) {
  std::vector<std::string> names;
  // A directory that cannot be read adds nothing, so a name present in one tree only still lists
  // that side.
  if (!ReadDirectoryNames(physicaldir, &names)) return;
  for (std::string& name : names) {
    if (!hidden.empty() && name == hidden) continue;
    if (InSessionCache(config, physicaldir + "/" + name)) continue;
    std::string ppriv;
    if (listing->five_cells) ppriv = public_side ? "PUBLIC" : "PRIVATE";
    Entry e;
    // A name that opens neither as a directory nor as a file is left out.
    if (!EntryOf(physicaldir + "/" + name, name, ppriv, &e)) continue;
    // The directory is in both trees. With four cells the private row stands and this one is
    // skipped; with five the private row is dropped and this one takes its place as MIRROR, with
    // the public side's size and date.
    if (e.directory && public_side && listing->HasPrivateDirectory(e.name)) {
      if (!listing->five_cells) continue;
      listing->DropPrivateDirectory(e.name);
      e.ppriv = "MIRROR";
    }
    listing->Add(std::move(e), public_side);
  }
}

void PutRow(Data* table, int row, const Entry& e, bool five_cells) {
  DataPutIndex(table, 0, row, e.name);
  DataPutIndex(table, 1, row, e.size);
  DataPutIndex(table, 2, row, e.date);
  DataPutIndex(table, 3, row, e.directory ? "DIR" : "FILE");
  if (five_cells) DataPutIndex(table, 4, row, e.ppriv);
}

Data* TableOf(const Listing& listing) {
  int rows = 0;
  // The table is sized before it is filled, so the rows are counted first: three directories with
  // one dropped and two files make four rows.
  for (bool gone : listing.dropped) rows += gone ? 0 : 1;
  rows += static_cast<int>(listing.files.size());
  if (rows == 0) return DataCreateText();
  Data* table = DataSetRowsAndCols(DataCreateText(), listing.five_cells ? 5 : 4, rows);
  int row = 0;
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and an
  // empty list does not wrap around.
  for (std::size_t i = listing.dirs.size(); i-- > 0;)
    if (!listing.dropped[i]) PutRow(table, row++, listing.dirs[i], listing.five_cells);
  for (auto it = listing.files.rbegin(); it != listing.files.rend(); ++it)
    PutRow(table, row++, *it, listing.five_cells);
  return table;
}

Data* LocalListing(const Settings& settings, Files& files, const std::string& dirname, bool five_cells) {
  std::string privatedir, publicdir;
  awputdir(settings, files, dirname, &privatedir, &publicdir, kKudRead);
  // A name outside the trees gives an empty table, not an error.
  if (publicdir.empty()) return DataCreateText();
  Listing listing;
  listing.five_cells = five_cells;
  ReadSide(settings.config, privatedir, std::string(), false, &listing);
  // Only the public pass gets a name to hide, and that name is empty for any directory but the
  // public root.
  ReadSide(settings.config, publicdir, HiddenAtRoot(settings, publicdir), true, &listing);
  return TableOf(listing);
}

bool IsRegularOpen(const std::string& physical, OpenedStatus* status) {
  return !physical.empty() && OpenAndStat(physical, false, status);
}

}  // namespace

Data* sys_ls(const FileContext& cx, std::string_view dirname) {
  ScriptName name = SplitScriptName(cx.settings, cx.files, dirname);
  if (name.refused()) return DataCreateError();
  if (name.remote()) return ForwardToMemberHost(cx.vars, cx.files, name.host, "sysls", {name.path}, "ERROR");
  return LocalListing(cx.settings, cx.files, name.local, false);
}

Data* do_filelist(const FileContext& cx, std::string_view dirname) {
  ScriptName name = SplitScriptName(cx.settings, cx.files, dirname);
  // Any answer but 0 ends here, so a name on another member host is an error as much as a refused
  // one.
  if (name.where != 0) return DataCreateError();
  return LocalListing(cx.settings, cx.files, name.local, true);
}

Data* do_fileinfo(const FileContext& cx, std::string_view dirname) {
  ScriptName name = SplitScriptName(cx.settings, cx.files, dirname);
  if (name.where != 0) return DataCreateError();
  std::string privatename, publicname;
  awputdir(cx.settings, cx.files, name.local, &privatename, &publicname, kKudRead);
  if (publicname.empty()) return DataCreateText();
  OpenedStatus privatestatus, publicstatus;
  Entry e;
  // Directories are tried before files, so a private directory wins over a public file of the same
  // name and is reported as PRIVATE. Among files the public side is tried first: a file in both
  // trees is reported as PUBLIC. A MIRROR row takes its size and date from the public side.
  if (OpenAndStat(privatename, true, &privatestatus)) {
    if (OpenAndStat(publicname, true, &publicstatus)) e = MakeEntry(std::string(dirname), publicstatus, true, "MIRROR");
    else e = MakeEntry(std::string(dirname), privatestatus, true, "PRIVATE");
  } else if (OpenAndStat(publicname, true, &publicstatus)) {
    e = MakeEntry(std::string(dirname), publicstatus, true, "PUBLIC");
  } else if (IsRegularOpen(publicname, &publicstatus)) {
    e = MakeEntry(std::string(dirname), publicstatus, false, "PUBLIC");
  } else if (IsRegularOpen(privatename, &privatestatus)) {
    e = MakeEntry(std::string(dirname), privatestatus, false, "PRIVATE");
  } else {
    return DataCreateError();
  }
  Data* table = DataSetRowsAndCols(DataCreateText(), 5, 1);
  PutRow(table, 0, e, true);
  return table;
}
