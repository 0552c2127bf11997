/*
 * Splits a byte stream into the fields of one delimited record at a time. ReadDelimiters turns a
 * short text into three characters of the kind fgetline takes as arguments; fgetline then pulls
 * bytes from a RecordSource and gathers the current field in a RecordReader until a separator, a
 * line end or the end of input stores it. The same RecordSource has to serve all records of a
 * file, because bytes read ahead, bytes pushed back and the end mark live in it between calls.
 */
#include "library/delimited_reader.h"

#include "core/errors.h"

Delimiters ReadDelimiters(std::string_view spec) {
  Delimiters d;
  if (spec.empty()) return d;
  auto at = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(spec[i])); };
  // A space means "none" at its position, while a text that stops early gets no bound and the
  // caret as escape: "," gives separator comma, no bound, escape ^.
  d.separator = at(0) == ' ' ? kNoChar : at(0);
  d.bound = spec.size() > 1 && at(1) != ' ' ? at(1) : kNoChar;
  d.escape = spec.size() > 2 ? (at(2) == ' ' ? kNoChar : at(2)) : '^';
  // fgetline tests for the escape before the closing character and the separator, so a caret
  // serving as one of those must not be the escape too.
  if ((d.separator == '^' || d.bound == '^') && d.escape == '^') d.escape = kNoChar;
  return d;
}

int RecordSource::RawGet() {
  if (lookahead_ != kNoChar) {
    int c = lookahead_;
    lookahead_ = kNoChar;
    return c;
  }
  return std::getc(file_);
}

int RecordSource::Get() {
  if (!pushed_.empty()) {
    int c = pushed_.back();
    pushed_.pop_back();
    return c;
  }
  if (ended_) return EOF;
  int c = RawGet();
  // Pushed-back bytes are served before this point, so they still come out after the end was met.
  if (c == EOF || c == 26) {
    ended_ = true;
    return EOF;
  }
  // Only a CR directly before LF disappears. After a lone CR the byte read too far, or EOF, waits
  // in lookahead_ for the next RawGet.
  if (text_mode_ && c == '\r') {
    int next = RawGet();
    if (next == '\n') return '\n';
    lookahead_ = next;
  }
  return c;
}

void RecordSource::Unget(int c) {
  if (c != EOF) pushed_.push_back(c);
}

namespace {

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// One record being read; each helper answers false after leaving its message in errors.
class RecordReader {
 public:
  RecordReader(Errors& errors, RecordSource& in, std::size_t tempmax, int linenum, std::vector<std::string>& fields,
               std::size_t max_fields)
      : errors_(errors), in_(in), tempmax_(tempmax), linenum_(linenum), fields_(fields), max_fields_(max_fields) {}

  bool Take(int c) {
    // Checked before appending, so a field of exactly tempmax_ bytes passes and the next byte
    // fails.
    if (field_.size() >= tempmax_) {
      ErrmsgPrintf(errors_, "Import file line too long. Maximum is %d characters (line %d)", static_cast<int>(tempmax_),
                   linenum_);
      return false;
    }
    field_ += static_cast<char>(c);
    return true;
  }

  bool Store() {
    if (fields_.size() >= max_fields_) {
      ErrmsgPrintf(errors_, "Too many fields in input file. Maximum is %d (line %d)", static_cast<int>(max_fields_),
                   linenum_);
      return false;
    }
    fields_.push_back(std::move(field_));
    // A moved-from string has no guaranteed content; the next field must start empty.
    field_.clear();
    return true;
  }

  // The record ends at a line end: the following line ends belong to it.
  bool EndRecord() {
    if (!Store()) return false;
    int c;
    // Reads one byte too far to find the next record's start, hence the Unget.
    do c = in_.Get();
    while (IsLineEnd(c));
    in_.Unget(c);
    return true;
  }

  bool Empty() const { return fields_.empty() && field_.empty(); }

  Errors& errors_;
  RecordSource& in_;
  std::size_t tempmax_;
  int linenum_;
  std::vector<std::string>& fields_;
  std::size_t max_fields_;
  std::string field_;
};

}  // namespace

bool fgetline(Errors& errors, RecordSource& infile, std::size_t tempmax, int linenum,
              std::vector<std::string>& in_field, int delimchar, int boundchar, int escapechar,
              std::size_t max_fields) {
  in_field.clear();
  RecordReader r(errors, infile, tempmax, linenum, in_field, max_fields);
  // Double quotes work as an optional bound, decided field by field, only for a comma separator
  // without a bound of its own.
  const bool quotes = delimchar == ',' && boundchar == kNoChar;
  for (;;) {  // one field
    int closing = kNoChar;
    if (boundchar != kNoChar) {
      int c = infile.Get();
      if (c == EOF) {
        // A last record that ends with a separator is kept, as without a bound.
        if (in_field.empty()) return false;
        return r.Store();
      }
      if (c != boundchar) {
        ErrmsgPrintf(errors, "Field does not start with %c (line %d)", boundchar, linenum);
        return false;
      }
      closing = boundchar;
    } else if (quotes) {
      int c = infile.Get();
      if (c == EOF) {
        if (in_field.empty()) return false;
        return r.Store();
      }
      if (c == '"') closing = '"';
      else infile.Unget(c);
    }
    bool next_field = false;
    while (!next_field) {
      int c = infile.Get();
      if (c == EOF) {
        if (closing != kNoChar) {
          ErrmsgPrintf(errors, "Import file ends inside bounded field (line %d)", linenum);
          return false;
        }
        if (r.Empty()) return false;
        return r.Store();
      }
      if (c == escapechar) {
        int n = infile.Get();
        if (n == EOF) {
          ErrmsgPrintf(errors, "Import file ended after escape character (line %d)", linenum);
          return false;
        }
        // The escape is dropped only before a byte that has a special role: with ^ as escape and a
        // comma as separator, a^,b gives a,b while a^b stays a^b.
        bool alone = n == boundchar || n == escapechar || n == delimchar || n == '"' || IsLineEnd(n);
        if ((!alone && !r.Take(c)) || !r.Take(n)) return false;
        continue;
      }
      if (closing != kNoChar && c == closing) {
        // A closing character counts only before the separator, or before a line end or EOF with
        // optional blanks between. In "a"b", the middle quote is followed by b, so it becomes text
        // and the field is a"b.
        int n = infile.Get();
        std::string blanks;
        while (IsBlank(n) && n != delimchar) {
          blanks += static_cast<char>(n);
          n = infile.Get();
        }
        if (n == EOF) return r.Store();
        if (IsLineEnd(n)) return r.EndRecord();
        if (n == delimchar && blanks.empty()) {
          if (!r.Store()) return false;
          next_field = true;
          continue;
        }
        // Not a closing character after all: it and the blanks belong to the field.
        if (!r.Take(c)) return false;
        for (char b : blanks)
          if (!r.Take(b)) return false;
        infile.Unget(n);
        continue;
      }
      if (closing == kNoChar) {
        if (c == delimchar) {
          if (!r.Store()) return false;
          next_field = true;
          continue;
        }
        if (IsLineEnd(c)) {
          // Leaves only the inner loop; the outer one then starts the first field afresh, with its
          // check for an opening quote.
          if (r.Empty()) break;  // an empty line: the record starts on the next line
          return r.EndRecord();
        }
      }
      if (!r.Take(c)) return false;
    }
  }
}
