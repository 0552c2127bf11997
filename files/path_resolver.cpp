#include "files/path_resolver.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "files/file_exists.h"
#include "files/files_part.h"
#include "files/sandbox.h"
#include "platform/link_resolve.h"
#include "settings/current_directory.h"

namespace {

std::string WithSlashes(std::string_view name) {
  std::string out(name);
  fix_slashes(out);
  return out;
}

// The side a script path goes to, with what was learnt on the way.
struct SideChoice {
  bool private_side = false;
  bool exists = false;   // the name exists as a file on its side
  bool unknown = false;  // a look could not tell whether the file that wins is there
  std::string private_candidate;
  std::string public_candidate;
};

// The extension of an absolute script name: the text after its last '.' at position 1 or later.
std::string_view Extension(std::string_view absname) {
  std::size_t dot = absname.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return absname.substr(dot + 1);
}

// Judges both candidates and looks for the file on each side; true when it is found.
bool FindOnASide(const EngineConfig& c, Files& files, SideChoice& choice, int kud_access_type) {
  // Either candidate may be the one opened: a link on the public side is judged too.
  check_kud_access(c, files, choice.private_candidate, kud_access_type, 0);
  check_kud_access(c, files, choice.public_candidate, kud_access_type, 1);
  ShowHeldUpload(files.uploads, choice.private_candidate);
  // One tree for both sides has one candidate: it is looked for once.
  const Presence on_private =
      LiesInTree(choice.private_candidate, c.pathhtml) ? FilePresenceOf(choice.private_candidate) : Presence::kNone;
  Presence on_public = Presence::kNone;
  if (on_private == Presence::kFile) {
    choice.private_side = choice.exists = true;
  } else if (c.physicalpathpublic != c.pathhtml && LiesInTree(choice.public_candidate, c.physicalpathpublic)) {
    on_public = FilePresenceOf(choice.public_candidate);
    choice.exists = on_public == Presence::kFile;
  }
  // A private file would win over a public one.
  choice.unknown = on_private == Presence::kUnknown || on_public == Presence::kUnknown;
  return choice.exists;
}

SideChoice ChooseSide(const EngineConfig& c, Files& files, std::string_view absname, int kud_access_type) {
  SideChoice choice;
  choice.private_candidate = FoldParentSteps(std::string(c.pathhtml).append(absname));
  choice.public_candidate = FoldParentSteps(std::string(c.physicalpathpublic).append(absname));
  if (!FindOnASide(c, files, choice, kud_access_type)) {
    std::string folded = FoldParentSteps(absname);
    choice.private_side = SearchInListInsensitive(Extension(folded), c.extensionslist);
  }
  return choice;
}

// A name given with a root's text (whole, or less its first character) is already physical.
bool GivenWithRoot(const std::string& name, const std::string& root, std::string* physical) {
  if (LiesInTree(name, root)) {
    *physical = FoldParentSteps(name);
    return true;
  }
  if (root.size() > 1 && LiesInTree(name, std::string_view(root).substr(1))) {
    *physical = FoldParentSteps("/" + name);
    return true;
  }
  return false;
}

}  // namespace

bool LiesInTree(std::string_view name, std::string_view root) {
  if (root.empty() || name.substr(0, root.size()) != root) return false;
  return name.size() == root.size() || name[root.size()] == '/' || root.back() == '/';
}

std::string ScriptPathOf(const Settings& settings, std::string_view physical) {
  const EngineConfig& c = settings.config;
  for (const std::string* root : {&c.pathhtml, &c.physicalpathpublic}) {
    if (root->empty() || !LiesInTree(physical, *root)) continue;
    std::string_view rest = physical.substr(root->size());
    if (rest.empty() || rest[0] != '/') return "/" + std::string(rest);
    return std::string(rest);
  }
  return std::string(physical.substr(physical.rfind('/') + 1));
}

std::string ScriptPathsIn(const Settings& settings, std::string_view message) {
  std::string shown(message);
  for (const std::string* root : {&settings.config.pathhtml, &settings.config.physicalpathpublic}) {
    if (root->empty()) continue;
    for (std::size_t at = shown.find(*root); at != std::string::npos; at = shown.find(*root, at)) {
      if (at + root->size() < shown.size() && shown[at + root->size()] == '/') {
        shown.erase(at, root->size());
      } else {
        at += root->size();
      }
    }
  }
  return shown;
}

bool InSessionCache(const EngineConfig& c, std::string_view physical) {
  if (c.sessioncache.empty()) return false;
  // Where the name leads: doubled slashes, "." steps and links cannot hide it.
  std::optional<std::string> real = ResolveLinks(physical);
  return !real || LiesInTree(*real, c.sessioncache);
}

bool HoldsEngineFolder(const EngineConfig& c, std::string_view physical) {
  std::optional<std::string> real = ResolveLinks(physical);
  if (!real) return true;
  // The private tree's system folder holds the staff password and the configuration lists.
  const std::string system = c.pathhtml.empty() ? std::string() : c.pathhtml + "/system";
  const std::string conf = system.empty() ? std::string() : system + "/conf";
  for (const std::string* folder : {&c.pathhtml, &c.physicalpathpublic, &c.sessioncache, &system, &conf}) {
    if (folder->empty()) continue;
    if (LiesInTree(ResolveLinks(*folder).value_or(*folder), *real)) return true;
  }
  return false;
}

bool InFileTrees(const EngineConfig& c, std::string_view physical) {
  return (LiesInTree(physical, c.pathhtml) || LiesInTree(physical, c.physicalpathpublic)) &&
         !InSessionCache(c, physical);
}

short checkisprivate(const Settings& settings, Files& files, std::string_view infilename, int kud_access_type) {
  std::string absname = WithSlashes(infilename);
  AddCurrentDirectory(settings, absname);
  return ChooseSide(settings.config, files, absname, kud_access_type).private_side ? 1 : 0;
}

namespace {

// The side choice of constructfilename; with `existing_only`, only a name that a file of that
// name on its side has, and no directory is looked at (empty when there is none; *unknown, when
// given, tells whether a look could not say).
std::string ChooseName(const Settings& settings, Files& files, std::string_view infilename, int kud_access_type,
                       bool existing_only, bool* unknown = nullptr) {
  const EngineConfig& c = settings.config;
  std::string name = WithSlashes(infilename);
  std::string physical;
  // A name given with a root's text is the physical name on that side.
  auto given = [&](int publicname) {
    check_kud_access(c, files, physical, kud_access_type, publicname);
    if (publicname == 0) ShowHeldUpload(files.uploads, physical);
    if (!existing_only) return physical;
    const Presence found = FilePresenceOf(physical);
    if (unknown) *unknown = found == Presence::kUnknown;
    return found == Presence::kFile ? physical : std::string();
  };
  if (GivenWithRoot(name, c.pathhtml, &physical)) return given(0);
  if (GivenWithRoot(name, c.physicalpathpublic, &physical)) return given(1);
  AddCurrentDirectory(settings, name);
  SideChoice choice = ChooseSide(c, files, name, kud_access_type);
  if (unknown) *unknown = choice.unknown;
  std::string& first = choice.private_side ? choice.private_candidate : choice.public_candidate;
  std::string& second = choice.private_side ? choice.public_candidate : choice.private_candidate;
  if (existing_only) return choice.exists ? std::move(first) : std::string();
  if (choice.exists || DirectoryPresent(first) || !DirectoryPresent(second)) return std::move(first);
  return std::move(second);
}

// A physical name as the resolver hands it out: fatal outside both trees or in the session
// cache, named as the page named it; empty when too long.
std::string HandedOut(const EngineConfig& c, std::string_view infilename, std::string physical) {
  if (!InFileTrees(c, physical)) {
    exit_message(Fmt("Filename %s outside of Karvis file structure\n", FileNameInMessage(infilename).c_str()));
  }
  if (physical.size() > kMaxPhysicalName) return std::string();
  return physical;
}

}  // namespace

std::string constructfilename1(const Settings& settings, Files& files, std::string_view infilename,
                               int kud_access_type) {
  return ChooseName(settings, files, infilename, kud_access_type, false);
}

std::string constructfilename(const Settings& settings, Files& files, std::string_view infilename,
                              int kud_access_type) {
  return HandedOut(settings.config, infilename, constructfilename1(settings, files, infilename, kud_access_type));
}

std::string ExistingFileName(const Settings& settings, Files& files, std::string_view infilename, int kud_access_type) {
  std::string physical = ChooseName(settings, files, infilename, kud_access_type, true);
  return physical.empty() ? physical : HandedOut(settings.config, infilename, std::move(physical));
}

namespace {

// A stem resolved once for several suffixes: each suffixed name's candidates on both sides.
class SuffixedNames {
 public:
  SuffixedNames(const Settings& settings, std::string_view stem) : settings_(settings), name_(WithSlashes(stem)) {
    const std::string_view last = std::string_view(name_).substr(name_.rfind('/') + 1);
    // A stem whose last step is folded away would fold differently with a suffix.
    stepped_ = last.empty() || last == "." || last == "..";
  }
  // The name with the suffix, as the script gives it.
  const std::string& Whole(std::string_view suffix) { return whole_.assign(name_).append(suffix); }
  // The candidates of the name with the suffix (Whole just made it); false when it is resolved
  // alone (a name given with a root's text is rare).
  bool Candidates(std::string_view suffix, SideChoice& choice) {
    const EngineConfig& c = settings_.config;
    std::string given;
    if (stepped_ || GivenWithRoot(whole_, c.pathhtml, &given) || GivenWithRoot(whole_, c.physicalpathpublic, &given))
      return false;
    if (private_stem_.empty()) {
      std::string absname = name_;
      AddCurrentDirectory(settings_, absname);
      private_stem_ = FoldParentSteps(c.pathhtml + absname);
      public_stem_ = FoldParentSteps(c.physicalpathpublic + absname);
    }
    choice.private_side = choice.exists = false;
    choice.private_candidate.assign(private_stem_).append(suffix);
    choice.public_candidate.assign(public_stem_).append(suffix);
    return true;
  }

 private:
  const Settings& settings_;
  const std::string name_;
  bool stepped_ = false;
  std::string private_stem_, public_stem_, whole_;
};

// A name FindOnASide looks for, as myisfile opens it; none where it looks for none.
void AddProbe(std::vector<std::string>& probes, std::string_view name, std::string_view root) {
  if (!name.empty() && LiesInTree(name, root) && PassesFileNameFilter(name)) probes.push_back(WithSlashes(name));
}

}  // namespace

std::optional<std::vector<std::string>> ExistingFileNames(const Settings& settings, Files& files, std::string_view stem,
                                                          const std::vector<std::string>& suffixes,
                                                          int kud_access_type) {
  const EngineConfig& c = settings.config;
  std::vector<std::string> found;
  SuffixedNames names(settings, stem);
  SideChoice choice;  // its names' room serves every suffix
  for (const std::string& suffix : suffixes) {
    const std::string& whole = names.Whole(suffix);
    if (!names.Candidates(suffix, choice)) {
      bool unknown = false;
      std::string physical = ChooseName(settings, files, whole, kud_access_type, true, &unknown);
      if (unknown) return std::nullopt;
      found.push_back(physical.empty() ? physical : HandedOut(c, whole, std::move(physical)));
      continue;
    }
    const bool exists = FindOnASide(c, files, choice, kud_access_type);
    if (choice.unknown) return std::nullopt;
    if (!exists) {
      found.emplace_back();
      continue;
    }
    found.push_back(HandedOut(c, whole, choice.private_side ? choice.private_candidate : choice.public_candidate));
  }
  return found;
}

std::optional<std::vector<std::string>> ExistingFileProbes(const Settings& settings, std::string_view stem,
                                                           const std::vector<std::string>& suffixes) {
  const EngineConfig& c = settings.config;
  std::vector<std::string> probes;
  SuffixedNames names(settings, stem);
  SideChoice choice;
  for (const std::string& suffix : suffixes) {
    names.Whole(suffix);
    if (!names.Candidates(suffix, choice)) return std::nullopt;
    // One tree for both sides has one candidate, as FindOnASide looks.
    AddProbe(probes, choice.private_candidate, c.pathhtml);
    if (c.physicalpathpublic != c.pathhtml) AddProbe(probes, choice.public_candidate, c.physicalpathpublic);
  }
  return probes;
}

bool NoFileAtProbes(Files& files, const std::vector<std::string>& probes) {
  // The sandbox judges each name, and a held upload may stand for one: only the whole
  // resolution tells.
  if (InSandbox(files) || files.uploads.folder_fd >= 0) return false;
  return std::all_of(probes.begin(), probes.end(),
                     [](const std::string& name) { return OpenedPresence(name.c_str()) == Presence::kNone; });
}

void awputdir(const Settings& settings, Files& files, std::string_view dirname, std::string* privatedir,
              std::string* publicdir, int kud_access_type) {
  const EngineConfig& c = settings.config;
  std::string absname = WithSlashes(dirname);
  AddCurrentDirectory(settings, absname);
  std::string_view rest(absname);
  if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  privatedir->clear();
  publicdir->clear();
  if (rest.empty()) {
    *privatedir = c.pathhtml;
    *publicdir = c.physicalpathpublic;
  } else if (rest.substr(0, 2) != "..") {
    std::string privatename = FoldParentSteps(c.pathhtml + "/" + std::string(rest));
    std::string publicname = FoldParentSteps(c.physicalpathpublic + "/" + std::string(rest));
    bool usable = LiesInTree(privatename, c.pathhtml) && LiesInTree(publicname, c.physicalpathpublic) &&
                  privatename.size() <= kMaxPhysicalName && publicname.size() <= kMaxPhysicalName &&
                  !InSessionCache(c, privatename) && !InSessionCache(c, publicname);
    if (usable) {
      *privatedir = std::move(privatename);
      *publicdir = std::move(publicname);
    }
  }
  check_kud_access(c, files, *privatedir, kud_access_type, 0);
  if (!publicdir->empty()) check_kud_access(c, files, *publicdir, kud_access_type, 1);
}
