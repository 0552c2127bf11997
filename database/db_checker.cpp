#include "database/db_checker.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/db_header.h"
#include "database/group_words.h"
#include "database/index_entries.h"
#include "database/key_values.h"
#include "database/le_fields.h"
#include "database/record_bits.h"
#include "platform/files.h"
#include "platform/random_access_file.h"

namespace {

struct Checker {
  std::vector<std::string> problems;
  void Fail(const std::string& what) { problems.push_back(what); }
};

void CheckFields(const DatabaseState& s, Checker& c) {
  const DbField& r = s.fields[0];
  if (r.name != "RECORD" || r.type != kFieldINT || r.leng != kRecordFieldWidth || r.srch != 'Y')
    c.Fail("field 0 is not RECORD, INT, width 10, searchable");
  std::set<std::string> names;
  for (int i = 0; i < s.nfld(); ++i) {
    const DbField& f = s.fields[static_cast<std::size_t>(i)];
    const std::string where = "field " + std::to_string(i) + " (" + f.name + ")";
    if (!names.insert(f.name).second) c.Fail(where + ": duplicate name");
    if (f.name.empty() || f.name != GetUpperString(f.name)) c.Fail(where + ": name empty or not upper case");
    if (f.type < kFieldSTR || f.type > kFieldGRP) c.Fail(where + ": unknown type " + std::to_string(f.type));
    if (f.srch != 'Y' && f.srch != 'N') c.Fail(where + ": search flag is neither Y nor N");
    if (f.group() && (f.srch != 'Y' || f.leng != 0)) c.Fail(where + ": group field not searchable or not width 0");
  }
}

std::string Stored(const std::string& record, const DbField& f) {
  return record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.leng));
}

// The bytes of an index over n records: every section, then the delete bitmap.
std::int64_t IndexSize(const DatabaseState& s, std::int64_t n) {
  std::int64_t size = 0;
  for (const DbField& f : s.fields)
    if (f.searchable() && !f.group()) size += static_cast<std::int64_t>(EntrySize(f)) * n;
  return size + 4 * BitBuffLongs(n);
}

// The sections and bitmap of <stem>.idx (its bytes) against the indexed records.
void CheckIndex(const DatabaseState& s, const std::vector<std::string>& records, const std::string& idx, Checker& c) {
  std::int64_t running = 0;
  for (const DbField& f : s.fields) {
    if (f.group() || !f.searchable()) continue;
    const std::string where = "index section of " + f.name;
    if (f.soffset != running)
      c.Fail(where + ": offset " + std::to_string(f.soffset) + ", expected " + std::to_string(running));
    const int size = EntrySize(f);
    if (running + static_cast<std::int64_t>(size) * s.nlines > static_cast<std::int64_t>(idx.size())) {
      c.Fail(where + ": runs past the end of the index file");
      return;
    }
    std::vector<bool> seen(static_cast<std::size_t>(s.nlines), false);
    for (std::int32_t k = 0; k < s.nlines; ++k) {
      const char* e = idx.data() + running + static_cast<std::int64_t>(size) * k;
      std::int32_t pos = EntryPosition(f, e);
      if (pos < 0 || pos >= s.nlines || seen[static_cast<std::size_t>(pos)]) {
        c.Fail(where + ": entry " + std::to_string(k) + " has a bad or repeated position " + std::to_string(pos));
        continue;
      }
      seen[static_cast<std::size_t>(pos)] = true;
      std::string expected;
      MakeIndexEntry(f, Stored(records[static_cast<std::size_t>(pos)], f), pos, &expected);
      if (CompareIndexKeys(f, e, expected.data()) != 0)
        c.Fail(where + ": entry " + std::to_string(k) + " does not hold the key of record " + std::to_string(pos));
      if (k > 0 && CompareIndexKeys(f, e - size, e) > 0)
        c.Fail(where + ": entry " + std::to_string(k) + " out of order");
    }
    running += static_cast<std::int64_t>(size) * s.nlines;
  }
  const std::int64_t bitmap = BitBuffLongs(s.nlines) * 4;
  if (static_cast<std::int64_t>(idx.size()) != running + bitmap) {
    c.Fail("index file is " + std::to_string(idx.size()) + " bytes, expected " + std::to_string(running + bitmap));
    return;
  }
  RecordBitSet bits(s.nlines);
  bits.bytes() = idx.substr(static_cast<std::size_t>(running));
  // A set bit under a blank status byte is a delete killed between its two marks; the records'
  // count took it as deleted.
  for (std::int32_t n = 0; n < s.nlines; ++n)
    if (records[static_cast<std::size_t>(n)].back() != ' ' && !bits.RecordSelected(n))
      c.Fail("delete bitmap bit of record " + std::to_string(n) + " clear for a deleted record");
}

void CheckWordIndex(const DatabaseState& s, const std::vector<std::string>& records, const DbField& g,
                    const std::string& path, bool indexed, Checker& c) {
  const std::string where = "word sub-index of " + g.name;
  std::string w;
  if (!ReadWholeFile(path, w)) {
    c.Fail(where + ": missing");
    return;
  }
  if (w.size() < 8) {
    c.Fail(where + ": shorter than its head");
    return;
  }
  const std::int32_t nwords = LoadInt32(w.data()), nmembers = LoadInt32(w.data() + 4);
  if (nwords < 0 || nmembers < 0 || nmembers > kMaxGroupMembers) {
    c.Fail(where + ": bad counts");
    return;
  }
  std::vector<int> members;
  for (std::int32_t m = 0; m < nmembers; ++m) {
    if (8 + 4 * static_cast<std::size_t>(m) + 4 > w.size()) return c.Fail(where + ": members cut off");
    std::int32_t f = LoadInt32(w.data() + 8 + 4 * m);
    if (f < 0 || f >= s.nfld() || s.fields[static_cast<std::size_t>(f)].group())
      return c.Fail(where + ": bad member " + std::to_string(f));
    members.push_back(f);
  }
  const std::size_t entries = 8 + 4 * static_cast<std::size_t>(nmembers);
  if (entries + 16 * static_cast<std::size_t>(nwords) > w.size()) return c.Fail(where + ": word entries cut off");
  const std::size_t list = entries + 16 * static_cast<std::size_t>(nwords);
  std::int64_t next_start = 0;
  std::multiset<std::pair<std::string, std::int32_t>> found;
  for (std::int32_t k = 0; k < nwords; ++k) {
    const char* e = w.data() + entries + 16 * static_cast<std::size_t>(k);
    std::string word(e, 8);
    if (k > 0 && std::string(e - 16, 8) >= word) c.Fail(where + ": word " + std::to_string(k) + " out of order");
    std::int32_t start = LoadInt32(e + 8), count = LoadInt32(e + 12);
    if (start != next_start || count < 1) c.Fail(where + ": word " + std::to_string(k) + " has a bad position range");
    if (start < 0 || count < 0 ||
        list + 4 * (static_cast<std::size_t>(start) + static_cast<std::size_t>(count)) > w.size())
      return c.Fail(where + ": position list cut off");
    next_start = static_cast<std::int64_t>(start) + count;
    for (std::int32_t p = 0; p < count; ++p) {
      std::int32_t pos =
          LoadInt32(w.data() + list + 4 * (static_cast<std::size_t>(start) + static_cast<std::size_t>(p)));
      // Positions of added records come from a build killed before it wrote its counters:
      // searches take only positions of indexed records, and the next build drops the rest.
      if (pos < 0 || pos >= s.total_records())
        c.Fail(where + ": position " + std::to_string(pos) + " outside the records");
      else if (pos < s.nlines) found.insert({word, pos});
    }
  }
  if (list + 4 * static_cast<std::size_t>(next_start) != w.size()) c.Fail(where + ": size does not match its counts");
  if (!indexed) return;
  std::multiset<std::pair<std::string, std::int32_t>> expected;
  for (std::int32_t n = 0; n < s.nlines; ++n)
    for (int m : members) {
      std::vector<std::string> words;
      CollectWords(Stored(records[static_cast<std::size_t>(n)], s.fields[static_cast<std::size_t>(m)]), &words);
      for (auto& word : words) expected.insert({word, n});
    }
  if (expected != found) c.Fail(where + ": words do not match the indexed records");
}

}  // namespace

std::vector<std::string> CheckDatabase(const std::string& stem) {
  Checker c;
  RandomAccessFile db;
  if (!db.Open(stem + ".db", RandomAccessFile::kRead)) {
    c.Fail("cannot open " + stem + ".db");
    return c.problems;
  }
  DatabaseState s;
  Errors errors;  // the checker's own: it runs outside any page run
  if (!read_db_header(s, errors, stem, db)) {
    c.Fail(errors.errmsg);
    return c.problems;
  }
  CheckFields(s, c);
  if (s.nlines < 0 || s.naddedlines < 0) c.Fail("negative record counts");
  if (s.DBVersion != 1 && s.DBVersion != 2) c.Fail("unknown version " + std::to_string(s.DBVersion));
  const std::int64_t total = s.total_records();
  const std::int64_t size = db.Size();
  if (!c.problems.empty()) return c.problems;
  if (size < s.dataoffset + total * s.recordlength) {
    c.Fail("data file holds " + std::to_string(size) + " bytes, its counters need " +
           std::to_string(s.dataoffset + total * s.recordlength));
    return c.problems;
  }
  std::string idx;
  bool indexed = ReadWholeFile(stem + ".idx", idx);
  // An index over more records than the header's, for some of the added ones, is what a build
  // killed before it wrote its counters leaves; one over fewer, what a build killed between its
  // counters and its rename leaves: the engine reads either as no index at all.
  for (std::int64_t m = 1; indexed && m <= s.naddedlines; ++m)
    if (static_cast<std::int64_t>(idx.size()) == IndexSize(s, s.nlines + m)) indexed = false;
  for (std::int64_t k = 0; indexed && k < s.nlines; ++k)
    if (static_cast<std::int64_t>(idx.size()) == IndexSize(s, k)) indexed = false;
  RecordBitSet delete_bits;
  if (indexed && static_cast<std::int64_t>(idx.size()) == IndexSize(s, s.nlines)) {
    delete_bits.Resize(s.nlines);
    delete_bits.bytes() = idx.substr(idx.size() - delete_bits.bytes().size());
  }
  std::vector<std::string> records(static_cast<std::size_t>(total));
  std::int64_t deleted = 0;
  std::map<std::int64_t, std::int64_t> live_numbers;
  std::int64_t copies = 0;  // live records whose number an earlier live record has
  std::string second_copies;
  for (std::int64_t n = 0; n < total; ++n) {
    std::string& r = records[static_cast<std::size_t>(n)];
    r.resize(static_cast<std::size_t>(s.recordlength));
    db.ReadAt(s.RecordOffset(n), r.data(), r.size());
    char status = r.back();
    if (status != ' ' && status != 'X') c.Fail("record " + std::to_string(n) + ": status byte is neither blank nor X");
    // A delete sets an indexed record's bit before its status byte: a run killed in between
    // leaves it deleted by the bit alone.
    if (status != ' ' || delete_bits.RecordSelected(n)) {
      ++deleted;
      continue;
    }
    if (s.DBVersion != 2) continue;
    std::string number = Stored(r, s.fields[0]);
    number.erase(number.find_last_not_of(' ') + 1);
    bool digits = !number.empty() && std::all_of(number.begin(), number.end(),
                                                 [](char ch) { return IsAsciiDigit(static_cast<unsigned char>(ch)); });
    if (!digits) {
      c.Fail("record " + std::to_string(n) + ": RECORD is no number");
      continue;
    }
    std::int64_t value = std::stoll(number);
    if (value < 1 || value >= s.NextRecord)
      c.Fail("record " + std::to_string(n) + ": number " + number + " not below the next record number");
    if (!live_numbers.emplace(value, n).second) {
      if (second_copies.empty())
        second_copies = "records " + std::to_string(live_numbers[value]) + " and " + std::to_string(n) +
                        ": both live with number " + number;
      ++copies;
    }
  }
  // A delete counts before it marks: a run killed in between leaves the count high, never low.
  if (deleted > s.ndeletedlines)
    c.Fail("header counts " + std::to_string(s.ndeletedlines) + " deleted records, the records hold " +
           std::to_string(deleted));
  // An edit or fill counts the new copy and the old one's delete before it marks the old one: a
  // run killed in between leaves both live, each such old copy counted but not marked.
  else if (copies > s.ndeletedlines - deleted) c.Fail(second_copies);
  if (indexed) CheckIndex(s, records, idx, c);
  for (const DbField& f : s.fields)
    if (f.group()) CheckWordIndex(s, records, f, stem + "-" + f.name + ".idx", indexed, c);
  return c.problems;
}
