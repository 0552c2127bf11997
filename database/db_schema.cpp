/*
 * Turns the text of a schema file into a checked field list and builds an empty database from it.
 * The text is taken line by line, and a line that passes adds one field, so later lines can be
 * tested against the fields above them. Creation checks the whole text first, then writes the data
 * file and the word sub-indexes under new names and exchanges them for the old ones as its last
 * step. The header is written from the shared state in cx.db, which is filled just before that.
 */
#include "database/db_schema.h"

#include <algorithm>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/db_exchange.h"
#include "database/db_file_set.h"
#include "database/db_header.h"
#include "database/delimited_fields.h"
#include "database/le_fields.h"
#include "database/reserved_words.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "platform/files.h"
#include "platform/random_access_file.h"

namespace {

constexpr std::size_t kSchemaLineBuffer = 2500;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The next comma field of the line, quoted or plain; false when the line has no more text.
bool NextField(std::string_view line, std::size_t* pos, std::string_view* out) {
  if (*pos >= line.size()) return false;
  std::size_t start = 0, len = 0;
  if (line[*pos] == '"') *pos = ParseStringField(line, *pos, ',', &start, &len, '"');
  else *pos = ParseField(line, *pos, ',', &start, &len);
  *out = line.substr(start, len);
  return true;
}

bool ParseLine(Errors& errors, std::string_view dbname, std::string_view line, long n, Schema* schema) {
  std::size_t pos = 0;
  std::string_view raw;
  // The result can be ignored: an empty line leaves raw empty, and the check for a first letter
  // below refuses it. So a blank line is an error, not a separator.
  NextField(line, &pos, &raw);
  // Measured before trimming, so blanks around the name count toward the 39 characters.
  if (raw.size() > static_cast<std::size_t>(kMaxFieldName)) {
    ErrmsgPrintf(errors, "db configuration file line %ld name more than %ld characters long", n,
                 static_cast<long>(kMaxFieldName));
    return false;
  }
  DbField field;
  field.name = GetUpperString(Trim(raw));
  const char* name = field.name.c_str();
  if (field.name.empty() || !(IsAsciiAlpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    ErrmsgPrintf(errors, "Field name \"%s\" must start with letter (A-Z) or \"_\"", name);
    return false;
  }
  for (char c : field.name)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') {
      ErrmsgPrintf(errors, "Illegal Field name: \"%s\"", name);
      return false;
    }
  if (check_reserved_words(field.name)) {
    ErrmsgPrintf(errors, "Field cannot be reserved word \"%s\" in db configuration file", name);
    return false;
  }
  // RECORD is already field 0 and the duplicate test would catch it too; testing here gives it its
  // own message.
  if (field.name == "RECORD") {
    SetErrmsg(errors, "Field cannot be named \"RECORD\" in db configuration file");
    return false;
  }
  // Names are compared after upper-casing, so "City" and "CITY" are duplicates.
  for (const auto& earlier : schema->fields)
    if (earlier.name == field.name) {
      ErrmsgPrintf(errors, "Duplicate fieldname \"%s\" in db configuration file", name);
      return false;
    }
  auto too_few = [&] {
    ErrmsgPrintf(errors, "too few fields on line %ld in db configuration file", n);
    return false;
  };
  std::string_view type_text;
  if (!NextField(line, &pos, &type_text)) return too_few();
  const std::string type = GetUpperString(Trim(type_text));
  // In the order of FieldType, whose values start at 1: "DAT" at index 3 becomes kFieldDAT, 4. The
  // 0 set below is no type and marks a word not found.
  static const char* const kTypes[] = {"STR", "INT", "FLT", "DAT", "DOL", "GRP"};
  field.type = 0;
  for (int t = 0; t < 6; ++t)
    if (type == kTypes[t]) field.type = static_cast<unsigned char>(t + 1);
  if (field.type == 0) {
    ErrmsgPrintf(errors, "db configuration file line %ld unknown type %s", n, type.c_str());
    return false;
  }
  // The third column depends on the type: the member list for GRP, the searchable flag for the
  // others.
  std::string_view third;
  if (!NextField(line, &pos, &third)) return too_few();
  third = Trim(third);
  std::vector<int> members;
  if (field.group()) {
    // Members are stored as field numbers with RECORD as 0, so the field of the first schema line
    // is 1. The group itself is not in the schema yet and cannot be its own member.
    for (const std::string& member : SplitNameList(third)) {
      int found = -1;
      for (std::size_t k = 0; k < schema->fields.size(); ++k)
        if (schema->fields[k].name == member) found = static_cast<int>(k);
      if (found < 0) {
        ErrmsgPrintf(errors, "IDX component field name %s not found conf file.", member.c_str());
        return false;
      }
      if (schema->fields[static_cast<std::size_t>(found)].group()) {
        SetErrmsg(errors, "GRP field cannot be used in another GRP field");
        return false;
      }
      if (members.size() >= static_cast<std::size_t>(kMaxGroupMembers)) {
        ErrmsgPrintf(errors, "List of GRP field member names too long (%d)", kMaxGroupMembers);
        return false;
      }
      members.push_back(found);
    }
    // A group takes no bytes in the record and has no width column, so text after its member list
    // ends in the "too many fields" refusal. It is searchable whatever the schema says.
    field.srch = 'Y';
    field.leng = 0;
  } else {
    // Anything but Y or y, an empty flag included, means not searchable.
    field.srch = GetUpperString(third) == "Y" ? 'Y' : 'N';
    std::string_view width_text;
    if (!NextField(line, &pos, &width_text)) return too_few();
    width_text = Trim(width_text);
    long width = 0;
    for (char c : width_text) {
      if (!IsAsciiDigit(static_cast<unsigned char>(c))) {
        ErrmsgPrintf(errors, "Non-numeric character in field length in db configuration file line %ld", n);
        return false;
      }
      width = width * 10 + (c - '0');
      // Holding the value at 100000 keeps a long run of digits from overflowing; the total check
      // below then refuses it.
      if (width >= kMaxDbRecordLength) width = kMaxDbRecordLength;
    }
    // A field without bytes makes every later header read fail: refuse it here.
    if (width == 0) {
      ErrmsgPrintf(errors, "error(14) reading input file: %.*s.db", static_cast<int>(dbname.size()), dbname.data());
      return false;
    }
    // The sum starts at one byte beyond the fields and includes RECORD's 10. A first field may
    // therefore be 99988 wide, as 11 + 99988 = 99999 is still below the limit, while 99989 is
    // refused.
    long running = 1;
    for (const auto& f : schema->fields) running += f.leng;
    if (running + width >= kMaxDbRecordLength) {
      ErrmsgPrintf(errors, "total record length in db configuration file is more than maximum(%ld)",
                   static_cast<long>(kMaxDbRecordLength));
      return false;
    }
    field.leng = static_cast<std::int32_t>(width);
  }
  if (pos < line.size()) {
    ErrmsgPrintf(errors, "too many fields on line %ld in db configuration file", n);
    return false;
  }
  // Both lists grow together and only after the last check, which keeps members parallel to fields
  // and leaves nothing behind from a refused line.
  schema->fields.push_back(field);
  schema->members.push_back(members);
  return true;
}

}  // namespace

// Unlike ParseLine, this does not upper-case first: a name with a lower-case letter is refused.
bool IsPossibleFieldName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxFieldName)) return false;
  if (!(IsAsciiAlpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(IsAsciiDigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z') || c == '_' || c == '.')) return false;
  // rfind with position 0 matches only at the start, so these words are allowed further inside a
  // name.
  if (name.rfind("KARVIS.", 0) == 0 || name.rfind("SYSTEM.", 0) == 0) return false;
  return check_reserved_words(name) == 0;
}

bool ParseSchema(Errors& errors, std::string_view dbname, std::string_view text, Schema* schema) {
  // Clearing first lets a caller reuse a Schema. After a false return it holds the fields parsed
  // up to the bad line and is not to be used.
  schema->fields.clear();
  schema->members.clear();
  DbField record;
  record.name = "RECORD";
  record.type = kFieldINT;
  record.srch = 'Y';
  record.leng = kRecordFieldWidth;
  schema->fields.push_back(record);
  // RECORD gets an empty member list so that the two vectors start at the same length.
  schema->members.emplace_back();
  long n = 0;
  std::size_t pos = 0;
  // A last line without a newline is still parsed, and a final newline adds no empty line. Empty
  // text succeeds with RECORD alone.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    bool has_end = nl != std::string_view::npos;
    std::string_view line = text.substr(pos, has_end ? nl - pos : std::string_view::npos);
    pos = has_end ? nl + 1 : text.size();
    ++n;
    // RECORD counts toward the 250, so 249 lines fit and the 250th is refused before its content
    // is looked at.
    if (schema->fields.size() >= static_cast<std::size_t>(kMaxFields)) {
      ErrmsgPrintf(errors, "db configuration file has too many fields (max %ld)", static_cast<long>(kMaxFields));
      return false;
    }
    // Text mode: a CR before the LF is no part of the line.
    bool crlf = !line.empty() && line.back() == '\r';
    // The newline counts but a CR before it does not: 2497 characters plus LF pass, as do 2498 on
    // a last line without LF.
    if (line.size() + (has_end ? 1 : 0) - (crlf ? 1 : 0) >= kSchemaLineBuffer - 1) {
      ErrmsgPrintf(errors, "db configuration file line %ld more than %ld characters long", n,
                   static_cast<long>(kSchemaLineBuffer));
      return false;
    }
    // The line ends at its first CR, wherever that is; text after it is ignored.
    std::size_t cr = line.find('\r');
    if (cr != std::string_view::npos) line = line.substr(0, cr);
    if (!ParseLine(errors, dbname, line, n, schema)) return false;
  }
  return true;
}

// The layout is a zero, the member count, then the member field numbers, each four bytes. Members
// 1 and 3 give 0, 2, 1, 3, or 16 bytes; the status report reads the count at byte 4 and the list
// from byte 8.
std::string EmptyWordSubIndex(const std::vector<int>& members) {
  std::string bytes;
  PutInt32(bytes, 0);
  PutInt32(bytes, static_cast<std::int32_t>(members.size()));
  for (int m : members) PutInt32(bytes, m);
  return bytes;
}

namespace {

// The database whose files this one's would share: one it extends by "-<FIELD>" with a group
// field FIELD (whose word sub-index is this one's index), or one named after this one and a
// group field of its own. Empty when there is none.
std::string DatabaseSharingFiles(const Settings& settings, Files& files, std::string_view dbname,
                                 const std::vector<std::string>& groups) {
  const std::string name(dbname);
  // Each dash is tried as the split: "A-B-C" is tested as A with field "B-C", then as "A-B" with
  // field C.
  for (std::size_t dash = name.find('-'); dash != std::string::npos; dash = name.find('-', dash + 1)) {
    const std::string stem = name.substr(0, dash), field = name.substr(dash + 1);
    // A slash after the dash means the dash belongs to a directory name, not to the database's own
    // name.
    if (stem.empty() || field.empty() || field.find_first_of("/\\") != std::string::npos) continue;
    // The probe gets its own state and errors, so neither the shared database state nor the
    // caller's message changes. A stem that cannot be read counts as no clash.
    DatabaseState other;
    Errors quiet;
    std::vector<std::string> theirs;
    if (GroupFieldNames(settings, files, other, quiet, stem, "%s", false, &theirs) &&
        std::find(theirs.begin(), theirs.end(), field) != theirs.end())
      return stem;
  }
  // The other direction: with a group field G, this database's sub-index would carry the name of
  // the index of "<name>-G", so an existing data file of that name is a clash.
  for (const std::string& g : groups)
    if (const std::string other = name + "-" + g; IsRegularFile(DbFileName(settings, files, other, "db", kKudRead)))
      return other;
  return "";
}

}  // namespace

bool do_create_db(const DbContext& cx, std::string_view dbname) {
  const std::string conf_name = DbFileName(cx.settings, cx.files, dbname, "conf", 0);
  std::string text;
  if (conf_name.empty() || !ReadWholeFile(conf_name, text)) {
    ErrmsgPrintf(cx.errors, "error opening db configuration file %.*s.conf", static_cast<int>(dbname.size()),
                 dbname.data());
    return false;
  }
  Schema schema;
  if (!ParseSchema(cx.errors, dbname, text, &schema)) return false;
  // Every line is good: only now is anything written, beside the old files, and the new ones
  // are exchanged for them whole.
  const std::vector<std::string> groups = GroupFieldNamesOf(schema.fields);
  if (const std::string other = DatabaseSharingFiles(cx.settings, cx.files, dbname, groups); !other.empty()) {
    ErrmsgPrintf(cx.errors, "database %.*s would share files with database %s", static_cast<int>(dbname.size()),
                 dbname.data(), other.c_str());
    return false;
  }
  const ExchangeFiles names = ExchangeFilesOf(cx.settings, cx.files, dbname, groups, kKudWrite);
  const RebuildMark mark(names.jnl);
  // Failures from here up to the exchange go through this, which drops the half-made new files.
  auto refuse = [&] {
    RemoveNewFiles(names);
    return false;
  };
  // k counts group fields only, since names.words was built from the group names in field order.
  // With fields RECORD, A, G1, B, G2, G1 at i = 2 takes words[0] and G2 at i = 4 takes words[1].
  std::size_t k = 0;
  for (std::size_t i = 0; i < schema.fields.size(); ++i) {
    if (!schema.fields[i].group()) continue;
    const std::string& sub = names.words[k++].first;
    if (sub.empty() || !WriteFileReplacing(sub, EmptyWordSubIndex(schema.members[i]))) {
      ErrmsgPrintf(cx.errors, "error opening temporary IDX %s", sub.c_str());
      return refuse();
    }
  }
  RandomAccessFile db;
  if (names.db2.empty() || !db.Open(names.db2, RandomAccessFile::kTruncate)) {
    cx.db.dbstate.global_dbopenfailed = true;
    ErrmsgPrintf(cx.errors, "error opening %.*s.db", static_cast<int>(dbname.size()), dbname.data());
    return refuse();
  }
  // The offsets are computed from the fields, so the fields must be in place first, and both
  // before the header is written.
  cx.db.dbstate.fields = schema.fields;
  ComputeFieldOffsets(cx.db.dbstate);
  cx.db.dbstate.nlines = cx.db.dbstate.naddedlines = cx.db.dbstate.ndeletedlines = 0;
  cx.db.dbstate.DBVersion = 2;
  // The first record added gets number 1.
  cx.db.dbstate.NextRecord = 1;
  if (!write_db_header(cx.db.dbstate, cx.errors, dbname, db)) return refuse();
  // Closed before its file takes the old one's place.
  db.Close();
  // No main index was written here, unlike in do_copy_db, which passes true.
  return ExchangeDatabase(cx.errors, names, false);
}
