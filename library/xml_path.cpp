#include "library/xml_path.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

int xmlcasecompare = 2;

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char Fold(char c) { return xmlcasecompare == 1 ? c : AsciiUpper(c); }

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Same(text.substr(0, prefix.size()), prefix);
}

bool Contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (Same(text.substr(i, part.size()), part)) return true;
  return false;
}

// The position after the first '>' from the '<' at `lt` that stands outside double quotes; a
// quote left open runs to the end of the text.
std::size_t TagEnd(std::string_view t, std::size_t lt) {
  bool quoted = false;
  for (std::size_t i = lt; i < t.size(); ++i) {
    if (t[i] == '"') quoted = !quoted;
    else if (t[i] == '>' && !quoted) return i + 1;
  }
  return npos;
}

struct Tag {
  std::size_t lt = 0;   // its '<'
  std::size_t end = 0;  // after its '>'
  std::string_view name;
};

// The tag at `pos` after blanks: a '<' with a tag end after it; its name runs from the '<' to a
// blank, '>' or the end (so an end tag's name begins with '/', and <a/> is named "a/").
std::optional<Tag> TagAt(std::string_view t, std::size_t pos) {
  while (pos < t.size() && Blank(t[pos])) ++pos;
  if (pos >= t.size() || t[pos] != '<') return std::nullopt;
  std::size_t end = TagEnd(t, pos);
  if (end == npos) return std::nullopt;
  std::size_t n = pos + 1;
  while (n < t.size() && !Blank(t[n]) && t[n] != '>') ++n;
  return Tag{pos, end, t.substr(pos + 1, n - pos - 1)};
}

bool SelfClosing(std::string_view t, const Tag& tag) { return tag.end >= tag.lt + 3 && t[tag.end - 2] == '/'; }

// The end of the element whose start tag is at `pos` (after blanks): after its end tag, just
// before an end tag or a same-named start tag that closes it, or the end of the text. Measured
// with an explicit stack of the open elements, so nesting depth costs no call depth.
std::optional<std::size_t> Extent(std::string_view t, std::size_t pos) {
  std::optional<Tag> start = TagAt(t, pos);
  if (!start) return std::nullopt;
  if (SelfClosing(t, *start)) return start->end;
  std::vector<std::string_view> open{start->name};
  std::size_t p = start->end;
  while (true) {
    if (p >= t.size()) return t.size();
    if (t[p] != '<') {
      ++p;
      continue;
    }
    std::string_view current = open.back();
    if (p + 1 < t.size() && t[p + 1] == '/') {
      open.pop_back();
      std::size_t n = p + 2;
      while (n < t.size() && Blank(t[n])) ++n;
      std::size_t name_begin = n;
      while (n < t.size() && !Blank(t[n]) && t[n] != '>') ++n;
      std::string_view name = t.substr(name_begin, n - name_begin);
      std::size_t closed = p;
      if (!name.empty() && Same(name, current)) {
        while (n < t.size() && Blank(t[n])) ++n;
        if (n >= t.size() || t[n] != '>') return std::nullopt;
        closed = n + 1;
      }
      if (open.empty()) return closed;
      p = closed;
      continue;
    }
    std::optional<Tag> inner = TagAt(t, p);
    if (!inner) return std::nullopt;
    if (Same(inner->name, current)) {
      open.pop_back();
      if (open.empty()) return p;
      continue;  // the enclosing element goes on with this tag
    }
    if (SelfClosing(t, *inner)) {
      p = inner->end;
    } else {
      open.push_back(inner->name);
      p = inner->end;
    }
  }
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The content of the element at `lt` whose extent ends at `end`: from its start tag's end to
// the last "</" of the extent when the extent ends with '>'; none for a self-closing element.
std::optional<Span> Content(std::string_view t, std::size_t lt, std::size_t end) {
  std::size_t begin = TagEnd(t, lt);
  if (begin == npos || begin > end) return std::nullopt;
  if (end == 0 || t[end - 1] != '>') return Span{begin, end};
  std::size_t i = end;
  while (i > begin) {
    --i;
    if (t[i] == '"') {
      while (i > begin && t[i - 1] != '"') --i;
      if (i > begin) --i;
      continue;
    }
    if (t[i] == '<' && i + 1 < end && t[i + 1] == '/') return Span{begin, i};
  }
  return std::nullopt;
}

struct Attribute {
  Span whole;  // from the space before the name to the end of the value, quotes included
  Span value;  // the value without quotes
};

// `attr` in the first tag from `lt`: a space, the name, optional blanks and '='.
std::optional<Attribute> FindAttribute(std::string_view t, std::size_t lt, std::string_view attr) {
  if (attr.empty() || lt >= t.size()) return std::nullopt;
  std::size_t tag_end = TagEnd(t, lt);
  std::size_t limit = tag_end == npos ? t.size() : tag_end - 1;
  std::size_t i = lt;
  while (i < limit) {
    if (t[i] == '"') {
      std::size_t close = t.find('"', i + 1);
      if (close == npos || close >= limit) return std::nullopt;
      i = close + 1;
      continue;
    }
    if (t[i] != ' ' || !StartsWith(t.substr(i + 1, limit - i - 1), attr)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1 + attr.size();
    while (j < limit && Blank(t[j])) ++j;
    if (j >= limit || t[j] != '=') {
      i = i + 1;
      while (i < limit && NameChar(t[i])) ++i;
      continue;
    }
    std::size_t v = j + 1;
    while (v < limit && Blank(t[v])) ++v;
    Attribute a;
    a.whole.begin = i;
    if (v < limit && t[v] == '"') {
      std::size_t close = t.find('"', v + 1);
      if (close == npos) close = t.size();
      a.value = {v + 1, close};
      a.whole.end = close < t.size() ? close + 1 : close;
    } else {
      std::size_t e = v;
      while (e < t.size() && !Blank(t[e]) && t[e] != '>') ++e;
      a.value = {v, e};
      a.whole.end = e;
    }
    return a;
  }
  return std::nullopt;
}

struct Segment {
  std::string_view name;
  std::string_view attr;
  std::string_view op;  // empty: no condition
  std::string_view value;
  long long n = 1;
};

// A path of segments "<" name [condition] ["[" n "]"] ">"; nullopt when it selects nothing.
std::optional<std::vector<Segment>> ParsePath(std::string_view p) {
  std::vector<Segment> segments;
  std::size_t pos = 0;
  while (p.find('<', pos) != npos) {
    if (p[pos] != '<') return std::nullopt;
    std::size_t gt = p.find('>', pos);
    if (gt == npos) return std::nullopt;
    Segment s;
    std::size_t q = pos + 1;
    while (q < gt && NameChar(p[q])) ++q;
    s.name = p.substr(pos + 1, q - pos - 1);
    if (s.name.empty()) return std::nullopt;
    while (q < gt && Blank(p[q])) ++q;
    if (q < gt && (NameChar(p[q]) || p[q] == '~' || p[q] == '=')) {
      std::size_t cond_end = q;
      while (cond_end < gt && p[cond_end] != '[') ++cond_end;
      std::string_view cond = p.substr(q, cond_end - q);
      std::size_t c = 0;
      while (c < cond.size() && NameChar(cond[c])) ++c;
      std::string_view attr = cond.substr(0, c);
      while (c < cond.size() && Blank(cond[c])) ++c;
      std::size_t op_begin = c;
      while (c < cond.size() && (cond[c] == '~' || cond[c] == '=')) ++c;
      std::string_view op = cond.substr(op_begin, c - op_begin);
      while (c < cond.size() && Blank(cond[c])) ++c;
      std::string_view value;
      if (c < cond.size() && cond[c] == '"') {
        std::size_t close = cond.find('"', c + 1);
        value = cond.substr(c + 1, (close == npos ? cond.size() : close) - c - 1);
      } else {
        std::size_t e = c;
        while (e < cond.size() && !Blank(cond[e])) ++e;
        value = cond.substr(c, e - c);
      }
      if (!op.empty() && !value.empty()) {
        s.attr = attr;
        s.op = op;
        s.value = value;
      }
      q = cond_end;
    }
    std::size_t bracket = p.find('[', q);
    if (bracket != npos && bracket < gt) {
      std::size_t close = p.find(']', bracket);
      if (close == npos || close > gt) return std::nullopt;
      long long n = 0;
      bool digits = false;
      for (std::size_t i = bracket + 1; i < close; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
          digits = true;
          if (n < 1000000000000LL) n = n * 10 + (p[i] - '0');
        } else if (!Blank(p[i])) {
          return std::nullopt;
        }
      }
      if (!digits || n == 0) return std::nullopt;
      s.n = n;
    }
    segments.push_back(s);
    pos = gt + 1;
  }
  if (segments.empty()) return std::nullopt;
  return segments;
}

bool Passes(std::string_view t, const Tag& tag, const Segment& s) {
  if (s.op.empty()) return true;
  std::string_view compared;
  if (!s.attr.empty()) {
    std::optional<Attribute> a = FindAttribute(t, tag.lt, s.attr);
    if (!a) return false;
    compared = t.substr(a->value.begin, a->value.end - a->value.begin);
  } else {
    std::optional<std::size_t> end = Extent(t, tag.lt);
    if (!end) return false;
    std::optional<Span> content = Content(t, tag.lt, *end);
    if (content) compared = t.substr(content->begin, content->end - content->begin);
  }
  if (s.op == "=") return Same(compared, s.value);
  if (s.op == "~") return StartsWith(compared, s.value);
  return Contains(compared, s.value);
}

// The n-th start tag from `from` that the segment matches; after each earlier match the search
// resumes after that match's extent.
std::optional<std::size_t> NthMatch(std::string_view t, std::size_t from, const Segment& s) {
  long long count = 0;
  std::size_t p = from;
  while (true) {
    std::size_t lt = t.find('<', p);
    if (lt == npos) return std::nullopt;
    std::optional<Tag> tag = TagAt(t, lt);
    if (!tag || !Same(tag->name, s.name) || !Passes(t, *tag, s)) {
      p = lt + 1;
      continue;
    }
    if (++count == s.n) return lt;
    std::optional<std::size_t> end = Extent(t, lt);
    if (!end) return std::nullopt;
    p = *end;
  }
}

// The '<' of the element the path selects.
std::optional<std::size_t> Select(std::string_view t, std::string_view path) {
  if (t.empty() || path.empty()) return std::nullopt;
  std::optional<std::vector<Segment>> segments = ParsePath(path);
  if (!segments) return std::nullopt;
  std::optional<std::size_t> selected;
  std::size_t from = 0;
  for (std::size_t k = 0; k < segments->size(); ++k) {
    std::optional<std::size_t> match = NthMatch(t, from, (*segments)[k]);
    if (!match) return std::nullopt;
    if (selected) {
      std::optional<std::size_t> end = Extent(t, *selected);
      if (!end || *match >= *end) return std::nullopt;
    }
    selected = match;
    if (k + 1 < segments->size()) from = TagEnd(t, *match);
  }
  return selected;
}

struct Element {
  std::size_t lt = 0;
  std::size_t end = 0;
};

std::optional<Element> SelectMeasured(std::string_view t, std::string_view path) {
  std::optional<std::size_t> lt = Select(t, path);
  if (!lt) return std::nullopt;
  std::optional<std::size_t> end = Extent(t, *lt);
  if (!end) return std::nullopt;
  return Element{*lt, *end};
}

bool AnyTable(std::initializer_list<const Data*> args) {
  for (const Data* a : args)
    if (DataIsTable(a)) return true;
  return false;
}

Data* Text(std::string_view text) { return DataCreateString(text, "XML"); }

std::string Piece(std::string_view t, std::size_t begin, std::size_t end) { return std::string(t.substr(begin, end - begin)); }

// The n-th record: record 1 from the first '<', each next one from where the last ended.
std::optional<Span> Record(std::string_view t, const Data* count, bool* bad) {
  const std::string& text = count->first();
  double n = 0;
  if (!IsLegalNumber(text) || ParseNumberWithErrorCheck(&n, text) != kParseOk || n <= 0 || n != static_cast<long long>(n)) {
    *bad = true;
    return std::nullopt;
  }
  std::size_t begin = t.find('<');
  if (begin == npos) return std::nullopt;
  for (long long k = 1;; ++k) {
    std::optional<std::size_t> end = Extent(t, begin);
    if (!end) return std::nullopt;
    if (k == static_cast<long long>(n)) return Span{begin, *end};
    if (*end >= t.size()) return std::nullopt;
    begin = *end;
  }
}

std::string Quoted(std::string_view value) {
  if (value.empty()) return "";
  std::string out;
  if (value.front() != '"') out += '"';
  out += value;
  if (value.back() != '"') out += '"';
  return out;
}

}  // namespace

Data* XMLGet(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  return Text(e ? t.substr(e->lt, e->end - e->lt) : std::string_view());
}

Data* XMLGetValue(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  std::optional<Span> c = e ? Content(t, e->lt, e->end) : std::nullopt;
  return Text(c ? t.substr(c->begin, c->end - c->begin) : std::string_view());
}

Data* XMLGetAttributes(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  if (!e) return Text("");
  std::size_t tag_end = TagEnd(t, e->lt);
  std::size_t i = e->lt + 1;
  while (i < tag_end && Blank(t[i])) ++i;
  while (i < tag_end && NameChar(t[i])) ++i;
  while (i < tag_end && Blank(t[i])) ++i;
  std::size_t stop = tag_end - 1;
  if (stop > i && t[stop - 1] == '/') --stop;
  return Text(i < stop ? t.substr(i, stop - i) : std::string_view());
}

Data* XMLGetAttributeValue(const Data* xml, const Data* path, const Data* attr) {
  if (AnyTable({xml, path, attr})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  std::optional<Attribute> a = e ? FindAttribute(t, e->lt, attr->first()) : std::nullopt;
  return Text(a ? t.substr(a->value.begin, a->value.end - a->value.begin) : std::string_view());
}

Data* XMLGetRec(const Data* xml, const Data* count) {
  if (DataIsTable(xml)) return DataTableError();
  std::string_view t = xml->first();
  bool bad = false;
  std::optional<Span> r = Record(t, count, &bad);
  if (bad) return DataCreateError("XMLGetRec");
  return Text(r ? t.substr(r->begin, r->end - r->begin) : std::string_view());
}

Data* XMLGetRecAttribute(const Data* xml, const Data* count, const Data* attr) {
  if (AnyTable({xml, attr})) return DataTableError();
  std::string_view t = xml->first();
  bool bad = false;
  std::optional<Span> r = Record(t, count, &bad);
  if (bad) return DataCreateError("XMLGetRecAttribute");
  if (!r) return Text("");
  std::string_view record = t.substr(r->begin, r->end - r->begin);
  std::optional<Attribute> a = FindAttribute(record, record.find('<'), attr->first());
  return Text(a ? record.substr(a->value.begin, a->value.end - a->value.begin) : std::string_view());
}

Data* XMLEdit(const Data* xml, const Data* path, const Data* replacement) {
  if (AnyTable({xml, path, replacement})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  if (!e) return Text(t);
  return Text(Piece(t, 0, e->lt) + replacement->first() + Piece(t, e->end, t.size()));
}

Data* XMLEditValue(const Data* xml, const Data* path, const Data* value) {
  if (AnyTable({xml, path, value})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  std::optional<Span> c = e ? Content(t, e->lt, e->end) : std::nullopt;
  if (!c) return Text(t);
  return Text(Piece(t, 0, c->begin) + value->first() + Piece(t, c->end, t.size()));
}

Data* XMLEditAttribute(const Data* xml, const Data* path, const Data* attr, const Data* value) {
  if (AnyTable({xml, path, attr, value})) return DataTableError();
  std::string_view t = xml->first();
  std::string_view name = attr->first();
  std::string_view v = value->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  if (!e || name.empty()) return Text(t);
  if (std::optional<Attribute> a = FindAttribute(t, e->lt, name)) {
    std::string out = Piece(t, 0, a->value.begin);
    if (a->value.begin == 0 || t[a->value.begin - 1] != '"') out += '"';
    out += v;
    if (a->value.end >= t.size() || t[a->value.end] != '"') out += '"';
    return Text(out + Piece(t, a->value.end, t.size()));
  }
  std::size_t tag_end = TagEnd(t, e->lt);
  std::size_t at = tag_end - 1;
  bool slash = at > e->lt && t[at - 1] == '/';
  if (slash) --at;
  std::string added = " " + std::string(name) + "=" + Quoted(v) + (slash ? " " : "");
  return Text(Piece(t, 0, at) + added + Piece(t, at, t.size()));
}

Data* XMLDelete(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  if (!e) return Text(t);
  return Text(Piece(t, 0, e->lt) + Piece(t, e->end, t.size()));
}

Data* XMLDeleteAttribute(const Data* xml, const Data* path, const Data* attr) {
  if (AnyTable({xml, path, attr})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  std::optional<Attribute> a = e ? FindAttribute(t, e->lt, attr->first()) : std::nullopt;
  if (!a) return Text(t);
  return Text(Piece(t, 0, a->whole.begin) + Piece(t, a->whole.end, t.size()));
}

Data* XMLInsertBefore(const Data* xml, const Data* path, const Data* insert) {
  if (AnyTable({xml, path, insert})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<std::size_t> lt = Select(t, path->first());
  if (!lt) return Text(t);
  return Text(Piece(t, 0, *lt) + insert->first() + Piece(t, *lt, t.size()));
}

Data* XMLInsertAfter(const Data* xml, const Data* path, const Data* insert) {
  if (AnyTable({xml, path, insert})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  if (!e) return Text(t);
  return Text(Piece(t, 0, e->end) + insert->first() + Piece(t, e->end, t.size()));
}

Data* XMLChopLeftBefore(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<std::size_t> lt = Select(t, path->first());
  return Text(lt ? t.substr(*lt) : t);
}

Data* XMLChopLeftAfter(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  return Text(e ? t.substr(e->end) : t);
}

Data* XMLChopRightBefore(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<std::size_t> lt = Select(t, path->first());
  return Text(lt ? t.substr(0, *lt) : t);
}

Data* XMLChopRightAfter(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  return Text(e ? t.substr(0, e->end) : t);
}

Data* XMLLocateBefore(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  return DataSetNumber(DataCreateText(), e ? static_cast<double>(e->lt + 1) : 0, "XMLLocateBefore");
}

Data* XMLLocateAfter(const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  std::optional<Element> e = SelectMeasured(t, path->first());
  return DataSetNumber(DataCreateText(), e ? static_cast<double>(e->end + 1) : 0, "XMLLocateAfter");
}
