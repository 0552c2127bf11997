#include "engine/history.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <unordered_set>

#include "core/data.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "core/output.h"
#include "core/variable_file.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/file_type.h"
#include "engine/history_compaction.h"
#include "engine/session_link.h"
#include "engine/session_lock.h"
#include "language/run.h"
#include "library/date_formats.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/owner_only.h"
#include "settings/config.h"

namespace {

constexpr char kSep = '\x04';

// An involution keyed by k (k != 0) that leaves NUL and LF where they are and maps no other
// byte onto them.
unsigned char Mapping(unsigned char b, unsigned char k) {
  if (b == 0 || b == '\n' || b == k || b == static_cast<unsigned char>('\n' ^ k)) return b;
  return static_cast<unsigned char>(b ^ k);
}

// An argument value is kept as it is unless it holds a byte the record cannot keep (the field
// separator, a line end, NUL): then it is a carriage return, which no value kept as it is holds,
// and the value with those bytes and '%' written as %XX.
constexpr char kEncodedValue = '\r';

bool KeptAsItIs(std::string_view value) {
  return value.find_first_of(std::string_view("\x04\n\r\0", 4)) == std::string_view::npos;
}

std::string RecordValue(std::string_view value) {
  if (KeptAsItIs(value)) return std::string(value);
  std::string out(1, kEncodedValue);
  for (char c : value) {
    if (c == kSep || c == '\n' || c == '\r' || c == '\0' || c == '%')
      out += Fmt("%%%02X", static_cast<unsigned char>(c));
    else out += c;
  }
  return out;
}

std::string ValueFromRecord(std::string_view field) {
  if (field.empty() || field[0] != kEncodedValue) return std::string(field);
  std::string value(field.substr(1));
  unescape_url(value);
  return value;
}

// A field from page text stays on its line.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  return out;
}

// The current page as a script path: the tree's root removed from its front.
std::string CurrentPageScriptPath(const Session& session, const Settings& settings) {
  for (const std::string* root : {&settings.config.pathhtml, &settings.config.physicalpathpublic}) {
    if (root->empty() || session.ifile.compare(0, root->size(), *root) != 0) continue;
    std::string rest = session.ifile.substr(root->size());
    return (!rest.empty() && rest[0] == '/') ? rest : "/" + rest;
  }
  return session.ifile;
}

// The variable file's bytes, or the end of the run when its reader would refuse them: the
// session then keeps what it had before this request.
std::string SavableVariableFile(Run& run) {
  std::string content;
  WriteAllVariableTablesToBuffer(run.vars, run.session, SessionSaveTime(run), content);
  std::string problem =
      UnsavableVariable(run.vars, static_cast<std::size_t>(run.settings.config.sessionvaluelimit), content.size());
  if (!problem.empty()) exit_message(problem);
  if (content.size() > AllocationBound())
    exit_message(Fmt("The session variables take %zu bytes, more than the %zu a session can keep", content.size(),
                     AllocationBound()));
  return content;
}

// The page's link records, scrambled, each with its line feed; the end of the run when they are
// longer than a lookup reads, since none of them could then be found.
std::string LinkRecords(Run& run) {
  const EngineLinks& links = run.engine->links;
  // Each link's form variables, found in one pass over the forms: the first form of a link counts.
  std::vector<const std::string*> forms(links.branch_list.size(), nullptr);
  for (const FormListStruct& f : links.formlist)
    if (f.ext >= 0 && static_cast<std::size_t>(f.ext) < forms.size() && !forms[f.ext]) forms[f.ext] = &f.value;
  std::string records;
  for (std::size_t k = 0; k < links.branch_list.size(); ++k) {
    std::string_view form = forms[k] ? std::string_view(*forms[k]) : std::string_view();
    std::string line = LinkRecord(links.branch_list[k], run.session.inputindex, form);
    ScrambleLinkRecord(line, HistoryScrambleKey(run.settings));
    line.push_back('\n');
    records += line;
    if (records.size() > static_cast<std::size_t>(kMaxRecordLength))
      exit_message(Fmt("The page's %zu links take more than the %ld bytes of link records a page can keep",
                       links.branch_list.size(), kMaxRecordLength));
  }
  return records;
}

// The index and the record file open for the save, and the record file's length.
long OpenHistoryAtEnd(const Session& session, OwnedFile& index, OwnedFile& data) {
  index = OpenFile(session.sessionheader, "r+b");
  if (!index) exit_message("Can't ReOpen Session Header File");
  data = OpenFile(session.sessiondata, "r+b");
  if (!data) exit_message("Can't ReOpen Session Data File");
  if (std::fseek(data.get(), 0, SEEK_END) != 0) exit_message("Error Seeking In Session Data File");
  long offset = std::ftell(data.get());
  if (offset < 0) exit_message("Error Seeking In Session Data File");
  return offset;
}

}  // namespace

std::string_view HistoryScrambleKey(const Settings& settings) {
  const EngineConfig& c = settings.config;
  return c.enchost.empty() ? std::string_view(c.domainname) : std::string_view(c.enchost);
}

void ScrambleLinkRecord(std::string& line, std::string_view key) {
  unsigned long sum = 0;
  for (unsigned char c : key) sum += c;
  std::size_t step = 2 + sum % 7;
  auto first = static_cast<unsigned char>(1 + (sum * 31 + 17) % 255);
  auto other = static_cast<unsigned char>(1 + (sum * 53 + 101) % 255);
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto b = static_cast<unsigned char>(line[i]);
    line[i] = static_cast<char>(Mapping(b, i % step == 0 ? first : other));
  }
}

std::string LinkRecord(const BranchStruct& b, long offset, std::string_view formvariables) {
  std::string record = std::to_string(b.code1) + std::to_string(b.code2);
  const std::string argval = RecordValue(b.argval);
  for (const std::string* field : {&b.filename, &b.argname, &argval, &b.overlay}) {
    record += kSep;
    record += *field;
  }
  record += kSep + std::to_string(offset) + kSep + std::to_string(b.filetype) + kSep;
  record += OneLine(formvariables);
  return record;
}

LinkFields DecodeLinkRecord(std::string_view line) {
  static constexpr const char* kMissing[] = {
      "No Code String in History File Line",          "No Filename String in History File Line",
      "No Argument Name String in History File Line", "No Argument Value String in History File Line",
      "No Overlay Name String in History File Line",  "No Overlay Offset String in History File Line",
      "No Branch Type String in History File Line"};
  std::string fields[7];
  std::size_t pos = 0;
  for (int k = 0; k < 7; ++k) {
    std::size_t end = line.find(kSep, pos);
    if (end == std::string_view::npos) exit_message(kMissing[k]);
    fields[k] = std::string(line.substr(pos, end - pos));
    pos = end + 1;
  }
  LinkFields record;
  record.code = std::move(fields[0]);
  record.filename = std::move(fields[1]);
  record.argname = std::move(fields[2]);
  record.argvalue = ValueFromRecord(fields[3]);
  record.overlay = std::move(fields[4]);
  record.overlayoffset = std::strtol(fields[5].c_str(), nullptr, 10);
  record.branchtype = std::strtol(fields[6].c_str(), nullptr, 10);
  record.formvariables = std::string(line.substr(pos));
  return record;
}

int get_ifileln(Run& run, std::string_view code, long pageview) {
  Session& session = run.session;
  if (!FinishHistoryCompaction(session)) return 1;
  OwnedFile index = OpenFile(session.sessionheader, "rb");
  if (!index) return 1;
  long offset = 0, length = 0, count = 0;
  int error = 0;
  if (pageview < 1 || std::fseek(index.get(), (pageview - 1) * 12 + 8, SEEK_SET) != 0) error = 2;
  else if (!ReadInt32(index.get(), &offset)) error = 2;
  else if (offset < 0 || offset > kMaxRecordOffset) error = 3;
  else if (!ReadInt32(index.get(), &length)) error = 4;
  else if (length < 1 || length > kMaxRecordLength) error = 5;
  else if (!ReadInt32(index.get(), &count)) error = 6;
  else if (count < 1 || count > kMaxRecordCount) error = 7;
  index.reset();
  if (error) return error;
  OwnedFile data = OpenFile(session.sessiondata, "rb");
  if (!data) return 8;
  if (std::fseek(data.get(), offset, SEEK_SET) != 0) return 10;
  // The page view's records lie within its length; nothing beyond is read.
  std::string bytes(static_cast<std::size_t>(length), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), data.get()));
  data.reset();
  std::string_view rest = bytes;
  for (long n = 0; n < count; ++n) {
    std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) return 11;
    std::string line(rest.substr(0, lf));
    rest.remove_prefix(lf + 1);
    std::size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    ScrambleLinkRecord(line, HistoryScrambleKey(run.settings));
    std::size_t sep = line.find(kSep);
    if (sep != std::string::npos && std::string_view(line).substr(0, sep) == code) {
      session.ifileln = std::move(line);
      return 0;
    }
  }
  return 12;
}

void AddBranch(Run& run, long idx, long key, std::string_view hrefstring) {
  BranchStruct node;
  node.code1 = idx;
  node.code2 = key;
  std::size_t blank = hrefstring.find(' ');
  std::string_view target = hrefstring.substr(0, blank);
  if (blank != std::string_view::npos) {
    std::string_view arg = hrefstring.substr(blank + 1);
    if (!arg.empty() && arg[0] == kSep) {
      arg.remove_prefix(1);
      std::size_t end = arg.find(kSep);
      node.argname = OneLine(arg.substr(0, end));
      // The value runs to the end, whatever it holds: the record keeps it (RecordValue).
      if (end != std::string_view::npos) node.argval = arg.substr(end + 1);
    } else {
      node.argname = "#arg";
      node.argval = OneLine(arg);
    }
  }
  // The address of a page that leads into a sub-application is a link of this session.
  if (IsKudLink(target) && !IsKudReturnLink(target)) run.output.no_referrer = true;
  node.filetype = getfiletype(target);
  if (node.filetype == kBranchOverlay) {
    node.filename = OneLine(CurrentPageScriptPath(run.session, run.settings));
    node.overlay = OneLine(target);
  } else {
    node.filename = OneLine(target);
  }
  run.engine->links.branch_list.push_back(std::move(node));
}

void SaveHistoryAndDataFiles(Run& run, int savevartable) {
  Session& session = run.session;
  EngineState& engine = *run.engine;
  std::vector<BranchStruct>& branch_list = engine.links.branch_list;
  // Checked before anything is written, so a refused save leaves every session file as it was.
  std::string content = savevartable ? SavableVariableFile(run) : std::string();
  std::string records = LinkRecords(run);
  LockHist(engine.lock, session);
  session.sessionheader = SessionFileName(session.pathsys, session.uid, ".a");
  session.sessiondata = SessionFileName(session.pathsys, session.uid, ".b");
  if (!FinishHistoryCompaction(session)) exit_message("Error Writing Session File");
  OwnedFile index, data;
  long offset = OpenHistoryAtEnd(session, index, data);
  // Records past the bound could never be found: the history makes room first.
  if (offset > kMaxRecordOffset) {
    index.reset();
    data.reset();
    if (!CompactHistory(session, session.sessionnumber)) exit_message("Error Writing Session File");
    offset = OpenHistoryAtEnd(session, index, data);
  }
  const long length = static_cast<long>(records.size());
  const long count = static_cast<long>(branch_list.size());
  branch_list.clear();
  if (std::fwrite(records.data(), 1, records.size(), data.get()) != records.size() || CloseFile(data) != 0)
    exit_message("Error Writing Session File");
  // A renewed key goes into the index's head; the variable file's head gets it when it is saved.
  // The records of the earlier page views are emptied with it: their links then find nothing,
  // whatever key they are given.
  if (engine.links.key_renewed) {
    const std::string earlier(static_cast<std::size_t>(session.sessionnumber - 1) * 12, '\0');
    if (std::fseek(index.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(session.sessionkey.data(), 1, session.sessionkey.size(), index.get()) !=
            session.sessionkey.size() ||
        std::fwrite(earlier.data(), 1, earlier.size(), index.get()) != earlier.size())
      exit_message("Error Writing Session Header File");
  }
  engine.links.key_renewed = false;
  if (std::fseek(index.get(), (session.sessionnumber - 1) * 12 + 8, SEEK_SET) != 0)
    exit_message("Error Seeking In Session Header File");
  std::string fields;
  AppendInt32(fields, offset);
  AppendInt32(fields, length);
  AppendInt32(fields, count);
  if (std::fwrite(fields.data(), 1, fields.size(), index.get()) != fields.size() || CloseFile(index) != 0)
    exit_message("Error Writing Session Header File");
  UnlockHist(engine.lock, session);
  if (savevartable) {
    DropAllVariableTables(run.vars);
    // Written beside the file and renamed into place: an overlapping run never sees it torn. The
    // temporary is the lock holder's; a run that has lost its lock saves nothing over the
    // holder's work.
    if (SessionLockLost(engine.lock, session) ||
        !WriteFileReplacingThrough(session.vtable, session.tempfile, content, kOwnerOnlyFile))
      exit_message(Fmt("Error opening output temp file %s\n", session.tempfile.c_str()));
  }
}

void DeleteHistoryAndDataFiles(Run& run) {
  Session& session = run.session;
  EngineSessionLock& lock = run.engine->lock;
  LockHist(lock, session);
  ::unlink(session.sessionheader.c_str());
  ::unlink(session.sessiondata.c_str());
  UnlockHist(lock, session);
  ::unlink(session.vtable.c_str());
}

namespace {

bool SetToYes(Variables& vars, const char* name) {
  Data* value = GetData(vars, name);
  bool yes = EqualsIgnoreCase(value->first(), "YES");
  DataFreeIfNecessary(value);
  return yes;
}

// The links of this page view in `text`: ".", link number and code, and `oldkey` as the end of a
// token; each gets `newkey`. Other text that happens to hold the key's digits stays as it is.
void RekeyLinks(const std::vector<BranchStruct>& branches, std::string_view oldkey, std::string_view newkey,
                std::string& text) {
  std::unordered_set<std::string> codes;
  for (const BranchStruct& branch : branches) codes.insert(std::to_string(branch.code1) + std::to_string(branch.code2));
  for (std::size_t at = text.find(oldkey); at != std::string::npos; at = text.find(oldkey, at + oldkey.size())) {
    std::size_t end = at + oldkey.size();
    if (end < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[end]))) continue;
    std::size_t start = at;
    while (start > 0 && IsAsciiDigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start == 0 || text[start - 1] != '.' || !codes.count(text.substr(start, at - start))) continue;
    text.replace(at, oldkey.size(), newkey);
  }
}

// KARVIS.NEWKEY "YES" (a login): the session goes on under a new key, which the save writes into
// its files. Every link handed out before, wherever it went, then restarts; the links of this
// page view in `sent` get the new key, so the visitor goes on. The request is granted once.
void RenewKeyIfAsked(Run& run, std::initializer_list<std::string*> sent) {
  if (!SetToYes(run.vars, "KARVIS.NEWKEY")) return;
  EnginePutData(run.vars, "KARVIS.NEWKEY", DataCreateText());
  Session& session = run.session;
  std::string oldkey = session.sessionkey;
  do session.sessionkey = NewSessionKey();
  while (session.sessionkey == oldkey);
  for (std::string* text : sent) RekeyLinks(run.engine->links.branch_list, oldkey, session.sessionkey, *text);
  run.engine->links.key_renewed = true;
}

}  // namespace

bool DeleteSessionIfEnded(Run& run) {
  if (!SetToYes(run.vars, "KARVIS.LOGOUT")) return false;
  DeleteHistoryAndDataFiles(run);
  return true;
}

void SaveOrDeleteSessionFiles(Run& run, std::initializer_list<std::string*> sent) {
  if (DeleteSessionIfEnded(run)) {
    FreeAllVariableTables(run.vars);
    return;
  }
  RenewKeyIfAsked(run, sent);
  SaveHistoryAndDataFiles(run, 1);
}

std::string SessionSaveTime(Run& run) {
  ClockState& clock = run.clock;
  int saved = clock.use_no_time_offset;
  clock.use_no_time_offset = 1;
  Data* now = Now(ClockContext{run.vars, run.settings, run.errors, clock}, TagResults::kNone);
  clock.use_no_time_offset = saved;
  std::string text = now->first();
  DataFree(now);
  return text;
}
