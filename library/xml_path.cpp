#include "library/xml_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors.h"

#include "core/data.h"
#include "core/mystring.h"
#include "core/number_model.h"
#include "library/error_values.h"
#include "library/table_text.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char Fold(XmlCase letter_case, char c) { return letter_case == XmlCase::kExact ? c : AsciiUpper(c); }

bool Same(XmlCase letter_case, std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(letter_case, a[i]) != Fold(letter_case, b[i])) return false;
  return true;
}

bool StartsWith(XmlCase letter_case, std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Same(letter_case, text.substr(0, prefix.size()), prefix);
}

std::string Folded(XmlCase letter_case, std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Fold(letter_case, c);
  return out;
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Attribute {
  Span whole;  // from the space before the name to the end of the value, quotes included
  Span value;  // the value without quotes
};

struct Tag {
  std::size_t lt = 0;   // its '<'
  std::size_t end = 0;  // after its '>'
  std::string_view name;
};

// Where the next (or last) position of a kind lies, read off one answer kept for every
// kStride positions: a query scans at most one stride of the text and then takes the kept
// answer, so the index costs a fraction of a byte per byte of the text, not a word per mark.
constexpr std::size_t kStride = 128;

class Marks {
 public:
  template <class IsMark>
  Marks(std::size_t size, IsMark is_mark)
      : size_(size), next_(size / kStride + 1, npos), last_(size / kStride + 1, npos) {
    std::size_t seen = npos;
    for (std::size_t i = 0; i < size; ++i) {
      if (i % kStride == 0) last_[i / kStride] = seen;
      if (is_mark(i)) seen = i;
    }
    if (size % kStride == 0) last_[size / kStride] = seen;
    seen = npos;
    for (std::size_t i = size; i-- > 0;) {
      if (is_mark(i)) seen = i;
      if (i % kStride == 0) next_[i / kStride] = seen;
    }
  }

  // The first mark at or after `from`; npos when there is none.
  template <class IsMark>
  std::size_t Next(std::size_t from, IsMark is_mark) const {
    for (std::size_t i = from; i < size_; ++i) {
      if (i % kStride == 0) return next_[i / kStride];
      if (is_mark(i)) return i;
    }
    return npos;
  }

  // The last mark before `to`; npos when there is none.
  template <class IsMark>
  std::size_t Last(std::size_t to, IsMark is_mark) const {
    for (std::size_t i = std::min(to, size_); i > 0; --i) {
      if (i % kStride == 0) return last_[i / kStride];
      if (is_mark(i - 1)) return i - 1;
    }
    return npos;
  }

 private:
  std::size_t size_;
  std::vector<std::size_t> next_;  // next_[k]: the first mark at or after k * kStride
  std::vector<std::size_t> last_;  // last_[k]: the last mark before k * kStride
};

// Remembered answers in one flat table of sixteen-byte slots, keyed by an offset into the text
// and another offset that `same` compares: a node and a string per element would cost many
// times the text. Offsets are kept in 32 bits; a text too long for them is not remembered.
class Memo {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  template <class SameKey>
  std::optional<std::uint32_t> Find(std::size_t at, std::uint32_t hash, SameKey same) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t k = Home(at, hash);; k = (k + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[k];
      if (s.at == kNone) return std::nullopt;
      if (s.at == at && s.hash == hash && same(s.other)) return s.value;
    }
  }

  // Keeps `value` under (`at`, `other`), replacing what was kept under the same key.
  template <class SameKey>
  void Put(std::size_t at, std::size_t other, std::uint32_t hash, std::uint32_t value, SameKey same) {
    if (at >= kNone || other >= kNone) return;
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    for (std::size_t k = Home(at, hash);; k = (k + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[k];
      if (s.at == kNone) {
        s = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(other), hash, value};
        ++used_;
        return;
      }
      if (s.at == at && s.hash == hash && same(s.other)) {
        s.value = value;
        return;
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t at = kNone;
    std::uint32_t other = 0;
    std::uint32_t hash = 0;
    std::uint32_t value = 0;
  };

  std::size_t Home(std::size_t at, std::uint32_t hash) const {
    return static_cast<std::size_t>(((at + 1) * 0x9E3779B97F4A7C15ULL) >> 20 ^ hash) & (slots_.size() - 1);
  }

  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.at == kNone) continue;
      std::size_t k = Home(s.at, s.hash);
      while (slots_[k].at != kNone) k = (k + 1) & (slots_.size() - 1);
      slots_[k] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// An element the walk of an extent has open: where its name begins and the position after its
// start tag. Offsets are kept in 32 bits: no value comes near 4 GB (the allocation bound).
struct OpenElement {
  std::uint32_t name = 0;
  std::uint32_t after = 0;
};

// Elements that were still open where a walk stopped (at the end of the text, or at a '<' with
// no tag end): each one's own walk would meet the same tags, so it stops there too. Kept as the
// walk's own stack, in the order of their start tags, instead of one remembered answer apiece:
// a text of unclosed nesting would otherwise cost many times its size.
class OpenRuns {
 public:
  void Add(std::vector<OpenElement>& open) {
    if (open.empty()) return;
    bool in_order = elements_.empty() || open.front().after >= elements_.back().after;
    if (elements_.empty()) elements_.swap(open);
    else elements_.insert(elements_.end(), open.begin(), open.end());
    if (!in_order) std::sort(elements_.begin(), elements_.end(), ByAfter);
    open.clear();
  }

  template <class SameName>
  bool Holds(std::size_t after, SameName same) const {
    auto it = std::lower_bound(elements_.begin(), elements_.end(), OpenElement{0, static_cast<std::uint32_t>(after)},
                               ByAfter);
    for (; it != elements_.end() && it->after == after; ++it)
      if (same(it->name)) return true;
    return false;
  }

 private:
  static bool ByAfter(const OpenElement& a, const OpenElement& b) { return a.after < b.after; }
  std::vector<OpenElement> elements_;
};

std::uint32_t FoldedHash(XmlCase letter_case, std::string_view text) {
  std::uint32_t h = 2166136261U;
  for (char c : text) h = (h ^ static_cast<unsigned char>(Fold(letter_case, c))) * 16777619U;
  return h;
}

// The text of one call, the letter case it compares in, and what its scans would otherwise find
// again and again: where a tag ends, where a name stops, the last end tag before a point, where an
// element ends. Each is read off an index made once per call, so that every built-in stays linear
// in the size of the text however hostile it is (a '<' with no '>' after it, deep nesting that
// never closes), and the index costs a small part of the text's size.
class Doc {
  static std::vector<std::uint64_t> Parities(std::string_view text) {
    std::vector<std::uint64_t> bits(text.size() / 64 + 1, 0);
    std::uint64_t odd = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      bits[i / 64] |= odd << (i % 64);
      if (i < text.size() && text[i] == '"') odd ^= 1;
    }
    return bits;
  }
  // The quotes before i, mod 2.
  int Parity(std::size_t i) const { return static_cast<int>((parity_[i / 64] >> (i % 64)) & 1); }

  auto IsGt(int p) const {
    return [this, p](std::size_t i) { return t[i] == '>' && Parity(i) == p; };
  }
  auto IsEndTag(int p) const {
    return [this, p](std::size_t i) { return t[i] == '<' && i + 1 < t.size() && t[i + 1] == '/' && Parity(i) == p; };
  }
  auto IsStop() const {
    return [this](std::size_t i) { return t[i] == '>' || Blank(t[i]); };
  }
  // Names kept by where they begin: a tag's name runs to the next stop.
  auto SameName(std::string_view name) const {
    return
        [this, name](std::uint32_t begin) { return Same(letter_case, t.substr(begin, NameStop(begin) - begin), name); };
  }
  static auto SameLimit(std::size_t limit) {
    return [limit](std::uint32_t other) { return other == limit; };
  }

 public:
  Doc(std::string_view text, XmlCase mode)
      : t(text),
        letter_case(mode),
        parity_(Parities(text)),
        gt_{Marks(t.size(), IsGt(0)), Marks(t.size(), IsGt(1))},
        end_tags_{Marks(t.size(), IsEndTag(0)), Marks(t.size(), IsEndTag(1))},
        stops_(t.size(), IsStop()) {}

  const std::string_view t;
  const XmlCase letter_case;

  // The position after the first '>' from `lt` that stands outside double quotes (counted from
  // `lt`); npos when a quote left open runs to the end of the text.
  std::size_t TagEnd(std::size_t lt) const {
    if (lt > t.size()) return npos;
    const int p = Parity(lt);
    std::size_t gt = gt_[p].Next(lt, IsGt(p));
    return gt == npos ? npos : gt + 1;
  }

  // The first blank or '>' from `from`, or the end of the text: where a tag's name stops.
  std::size_t NameStop(std::size_t from) const {
    std::size_t stop = stops_.Next(from, IsStop());
    return stop == npos ? t.size() : stop;
  }

  // The last "</" in [begin, end) that is not inside a pair of quotes, the quotes paired from
  // `end` backwards; npos when there is none.
  std::size_t LastEndTagBefore(std::size_t begin, std::size_t end) const {
    if (end < begin + 2) return npos;
    const int p = Parity(end);
    std::size_t at = end_tags_[p].Last(end - 1, IsEndTag(p));
    return at != npos && at >= begin ? at : npos;
  }

  // Whether `part` occurs (in the call's letter case) within [begin, end) of the text.
  bool Occurs(std::string_view part, std::size_t begin, std::size_t end) {
    if (part.empty()) return true;
    if (end < begin + part.size()) return false;
    std::string key = Folded(letter_case, part);
    auto is_at = [this, &key](std::size_t i) { return Same(letter_case, t.substr(i, key.size()), key); };
    auto found = occurrences_.find(key);
    if (found == occurrences_.end()) found = occurrences_.emplace(key, Marks(t.size(), is_at)).first;
    std::size_t at = found->second.Next(begin, is_at);
    return at != npos && at + part.size() <= end;
  }

  // Remembered ends of elements, by the position after the start tag and the folded name: the
  // end depends on nothing else, so elements whose start tags end together are measured once.
  std::optional<std::optional<std::size_t>> KnownExtent(std::size_t after, std::string_view name) const {
    std::optional<std::uint32_t> end = extents_.Find(after, FoldedHash(letter_case, name), SameName(name));
    if (!end && open_at_end_.Holds(after, SameName(name))) return std::optional<std::size_t>(t.size());
    if (!end && open_at_failure_.Holds(after, SameName(name))) return std::optional<std::size_t>();
    if (!end) return std::nullopt;
    return *end == Memo::kNone ? std::optional<std::size_t>() : std::optional<std::size_t>(*end);
  }
  // The elements a walk left open where it stopped: at the end of the text, or (`failed`) where
  // a tag has no end.
  void KnowOpenAtStop(std::vector<OpenElement>& open, bool failed) {
    (failed ? open_at_failure_ : open_at_end_).Add(open);
  }
  std::string_view NameAt(std::uint32_t begin) const { return t.substr(begin, NameStop(begin) - begin); }

  void KnowExtent(std::size_t after, std::string_view name, std::optional<std::size_t> end) {
    if (end && *end >= Memo::kNone) return;
    extents_.Put(after, static_cast<std::size_t>(name.data() - t.data()), FoldedHash(letter_case, name),
                 end ? static_cast<std::uint32_t>(*end) : Memo::kNone, SameName(name));
  }

  // The answers of attribute searches, by attribute, tag end and the position a search reached
  // (the search's steps depend on the position alone, so searches from nested '<' of one tag
  // share them).
  std::optional<std::optional<Attribute>> KnownAttribute(std::string_view attr, std::size_t limit,
                                                         std::size_t i) const {
    const std::string key = Folded(letter_case, attr);
    for (const auto& [name, memo] : attribute_memos_) {
      if (name != key) continue;
      std::optional<std::uint32_t> answer = memo.Find(i, static_cast<std::uint32_t>(limit), SameLimit(limit));
      if (!answer) return std::nullopt;
      if (*answer == Memo::kNone) return std::optional<Attribute>();
      const auto& a = attributes_[*answer];
      return Attribute{{a[0], a[1]}, {a[2], a[3]}};
    }
    return std::nullopt;
  }
  void KnowAttribute(std::string_view attr, std::size_t limit, const std::vector<std::size_t>& visited,
                     const std::optional<Attribute>& answer) {
    if (t.size() >= Memo::kNone) return;
    const std::string key = Folded(letter_case, attr);
    auto memo = std::find_if(attribute_memos_.begin(), attribute_memos_.end(),
                             [&key](const auto& named) { return named.first == key; });
    if (memo == attribute_memos_.end()) memo = attribute_memos_.insert(memo, {key, Memo()});
    std::uint32_t value = Memo::kNone;
    if (answer) {
      value = static_cast<std::uint32_t>(attributes_.size());
      attributes_.push_back(
          {static_cast<std::uint32_t>(answer->whole.begin), static_cast<std::uint32_t>(answer->whole.end),
           static_cast<std::uint32_t>(answer->value.begin), static_cast<std::uint32_t>(answer->value.end)});
    }
    for (std::size_t i : visited)
      memo->second.Put(i, limit, static_cast<std::uint32_t>(limit), value, SameLimit(limit));
  }

 private:
  std::vector<std::uint64_t> parity_;
  Marks gt_[2];        // each '>', by the parity before it
  Marks end_tags_[2];  // each "</", by the parity before it
  Marks stops_;        // each blank and '>'
  std::unordered_map<std::string, Marks> occurrences_;
  Memo extents_;  // ends of elements, kNone for none
  OpenRuns open_at_end_;
  OpenRuns open_at_failure_;
  std::vector<std::pair<std::string, Memo>> attribute_memos_;
  std::vector<std::array<std::uint32_t, 4>> attributes_;  // the attributes searches found
};

// The tag at `pos` after blanks: a '<' with a tag end after it; its name runs from the '<' to a
// blank, '>' or the end (so an end tag's name begins with '/', and <a/> is named "a/").
std::optional<Tag> TagAt(const Doc& d, std::size_t pos) {
  std::string_view t = d.t;
  while (pos < t.size() && Blank(t[pos])) ++pos;
  if (pos >= t.size() || t[pos] != '<') return std::nullopt;
  std::size_t end = d.TagEnd(pos);
  if (end == npos) return std::nullopt;
  std::size_t n = d.NameStop(pos + 1);
  return Tag{pos, end, t.substr(pos + 1, n - pos - 1)};
}

bool SelfClosing(std::string_view t, const Tag& tag) { return tag.end >= tag.lt + 3 && t[tag.end - 2] == '/'; }

// The end of the element whose start tag is at `pos` (after blanks): after its end tag, just
// before an end tag or a same-named start tag that closes it, or the end of the text. Measured
// with an explicit stack of the open elements, so nesting depth costs no call depth; every
// element the walk opens and closes is remembered on the way.
std::optional<std::size_t> Extent(Doc& d, std::size_t pos) {
  std::string_view t = d.t;
  std::optional<Tag> start = TagAt(d, pos);
  if (!start) return std::nullopt;
  if (SelfClosing(t, *start)) return start->end;
  if (auto known = d.KnownExtent(start->end, start->name)) return *known;
  auto element = [&](const Tag& tag) {
    return OpenElement{static_cast<std::uint32_t>(tag.name.data() - t.data()), static_cast<std::uint32_t>(tag.end)};
  };
  std::vector<OpenElement> open{element(*start)};
  auto close_top = [&](std::optional<std::size_t> end) {
    d.KnowExtent(open.back().after, d.NameAt(open.back().name), end);
    open.pop_back();
  };
  auto fail_all = [&] {
    d.KnowOpenAtStop(open, true);
    return std::optional<std::size_t>();
  };
  std::size_t p = start->end;
  while (true) {
    p = std::min(t.find('<', p), t.size());
    if (p >= t.size()) {
      d.KnowOpenAtStop(open, false);
      return t.size();
    }
    if (p + 1 < t.size() && t[p + 1] == '/') {
      std::size_t n = p + 2;
      while (n < t.size() && Blank(t[n])) ++n;
      std::size_t name_begin = n;
      n = d.NameStop(n);
      std::string_view name = t.substr(name_begin, n - name_begin);
      while (n < t.size() && Blank(t[n])) ++n;
      const bool well_ended = n < t.size() && t[n] == '>';
      // The end tag closes the open elements down to one of its name, each of the others
      // ending just before it.
      while (true) {
        if (!name.empty() && Same(d.letter_case, name, d.NameAt(open.back().name))) {
          if (!well_ended) return fail_all();
          close_top(n + 1);
          p = n + 1;
          break;
        }
        close_top(p);
        if (open.empty()) break;
      }
      if (open.empty()) return d.KnownExtent(start->end, start->name).value_or(std::nullopt);
      continue;
    }
    std::optional<Tag> inner = TagAt(d, p);
    if (!inner) return fail_all();
    if (Same(d.letter_case, inner->name, d.NameAt(open.back().name))) {
      close_top(p);
      if (open.empty()) return p;
      continue;  // the enclosing element goes on with this tag
    }
    if (SelfClosing(t, *inner)) {
      p = inner->end;
      continue;
    }
    // An element measured before is stepped over: the walk goes on where it ended, as it would
    // after closing it.
    if (auto known = d.KnownExtent(inner->end, inner->name)) {
      if (!*known) return fail_all();
      p = **known;
      continue;
    }
    open.push_back(element(*inner));
    p = inner->end;
  }
}

// The content of the element at `lt` whose extent ends at `end`: from its start tag's end to
// the last "</" of the extent when the extent ends with '>'; none for a self-closing element.
std::optional<Span> Content(const Doc& d, std::size_t lt, std::size_t end) {
  std::size_t begin = d.TagEnd(lt);
  if (begin == npos || begin > end) return std::nullopt;
  if (end == 0 || d.t[end - 1] != '>') return Span{begin, end};
  std::size_t close = d.LastEndTagBefore(begin, end);
  if (close == npos) return std::nullopt;
  return Span{begin, close};
}

// One step of the search for `attr` in a tag that ends at `limit`: from `i`, the attribute,
// the end of the search (nullopt with *done), or the next position.
std::optional<Attribute> AttributeStep(const Doc& d, std::size_t limit, std::string_view attr, std::size_t& i,
                                       bool& done) {
  std::string_view t = d.t;
  if (i >= limit) {
    done = true;
    return std::nullopt;
  }
  if (t[i] == '"') {
    std::size_t close = t.find('"', i + 1);
    if (close == npos || close >= limit) {
      done = true;
      return std::nullopt;
    }
    i = close + 1;
    return std::nullopt;
  }
  if (t[i] != ' ' || !StartsWith(d.letter_case, t.substr(i + 1, limit - i - 1), attr)) {
    ++i;
    return std::nullopt;
  }
  std::size_t j = i + 1 + attr.size();
  while (j < limit && Blank(t[j])) ++j;
  if (j >= limit || t[j] != '=') {
    i = i + 1;
    while (i < limit && NameChar(t[i])) ++i;
    return std::nullopt;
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
  done = true;
  return a;
}

std::size_t AttributeLimit(const Doc& d, std::size_t lt) {
  std::size_t tag_end = d.TagEnd(lt);
  return tag_end == npos ? d.t.size() : tag_end - 1;
}

// `attr` in the first tag from `lt`: a space, the name, optional blanks and '='. The steps that
// searches from nested '<' of one tag share (a path's condition tries each) are taken once:
// every search passes a '<' or lands after a quoted stretch before it reaches another's path,
// so those positions are the ones remembered.
std::optional<Attribute> FindAttribute(Doc& d, std::size_t lt, std::string_view attr) {
  if (attr.empty() || lt >= d.t.size()) return std::nullopt;
  std::size_t limit = AttributeLimit(d, lt);
  // Only a search from a '<' inside this tag reaches the same positions: without one there is
  // nothing to share, and remembering every quoted stretch would cost many times the tag.
  const bool shared = d.t.substr(lt + 1, limit > lt ? limit - lt - 1 : 0).find('<') != std::string_view::npos;
  std::vector<std::size_t> visited;
  std::optional<Attribute> answer;
  bool done = false;
  for (std::size_t i = lt;;) {
    if (shared && i < d.t.size() && (d.t[i] == '<' || (i > lt && d.t[i - 1] == '"'))) {
      if (auto known = d.KnownAttribute(attr, limit, i)) {
        answer = *known;
        break;
      }
      visited.push_back(i);
    }
    answer = AttributeStep(d, limit, attr, i, done);
    if (done) break;
  }
  if (shared) d.KnowAttribute(attr, limit, visited, answer);
  return answer;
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

bool Passes(Doc& d, const Tag& tag, const Segment& s) {
  if (s.op.empty()) return true;
  Span compared;
  if (!s.attr.empty()) {
    std::optional<Attribute> a = FindAttribute(d, tag.lt, s.attr);
    if (!a) return false;
    compared = a->value;
  } else {
    std::optional<std::size_t> end = Extent(d, tag.lt);
    if (!end) return false;
    if (std::optional<Span> content = Content(d, tag.lt, *end)) compared = *content;
  }
  std::string_view text = d.t.substr(compared.begin, compared.end - compared.begin);
  if (s.op == "=") return Same(d.letter_case, text, s.value);
  if (s.op == "~") return StartsWith(d.letter_case, text, s.value);
  return d.Occurs(s.value, compared.begin, compared.end);
}

// The n-th start tag from `from` that the segment matches; after each earlier match the search
// resumes after that match's extent.
std::optional<std::size_t> NthMatch(Doc& d, std::size_t from, const Segment& s) {
  long long count = 0;
  std::size_t p = from;
  while (true) {
    std::size_t lt = d.t.find('<', p);
    if (lt == npos) return std::nullopt;
    std::optional<Tag> tag = TagAt(d, lt);
    if (!tag || !Same(d.letter_case, tag->name, s.name) || !Passes(d, *tag, s)) {
      p = lt + 1;
      continue;
    }
    if (++count == s.n) return lt;
    std::optional<std::size_t> end = Extent(d, lt);
    if (!end) return std::nullopt;
    p = *end;
  }
}

// The '<' of the element the path selects.
std::optional<std::size_t> Select(Doc& d, std::string_view path) {
  if (d.t.empty() || path.empty()) return std::nullopt;
  std::optional<std::vector<Segment>> segments = ParsePath(path);
  if (!segments) return std::nullopt;
  std::optional<std::size_t> selected;
  std::size_t from = 0;
  for (std::size_t k = 0; k < segments->size(); ++k) {
    std::optional<std::size_t> match = NthMatch(d, from, (*segments)[k]);
    if (!match) return std::nullopt;
    if (selected) {
      std::optional<std::size_t> end = Extent(d, *selected);
      if (!end || *match >= *end) return std::nullopt;
    }
    selected = match;
    if (k + 1 < segments->size()) from = d.TagEnd(*match);
  }
  return selected;
}

struct Element {
  std::size_t lt = 0;
  std::size_t end = 0;
};

std::optional<Element> SelectMeasured(Doc& d, std::string_view path) {
  std::optional<std::size_t> lt = Select(d, path);
  if (!lt) return std::nullopt;
  std::optional<std::size_t> end = Extent(d, *lt);
  if (!end) return std::nullopt;
  return Element{*lt, *end};
}

bool AnyTable(std::initializer_list<const Data*> args) {
  for (const Data* a : args)
    if (DataIsTable(a)) return true;
  return false;
}

Data* Text(std::string_view text) { return DataCreateString(text); }

std::string Piece(std::string_view t, std::size_t begin, std::size_t end) {
  return std::string(t.substr(begin, end - begin));
}

// The n-th record: record 1 from the first '<', each next one from where the last ended.
std::optional<Span> Record(Doc& d, const Data* count, bool* bad) {
  std::string_view t = d.t;
  const std::string& text = count->first();
  double n = 0;
  if (!IsLegalNumber(text) || ParseNumberWithErrorCheck(&n, text) != kParseOk || n <= 0 ||
      n != static_cast<long long>(n)) {
    *bad = true;
    return std::nullopt;
  }
  std::size_t begin = t.find('<');
  if (begin == npos) return std::nullopt;
  for (long long k = 1;; ++k) {
    std::optional<std::size_t> end = Extent(d, begin);
    if (!end) return std::nullopt;
    if (k == static_cast<long long>(n)) return Span{begin, *end};
    if (*end >= t.size()) return std::nullopt;
    begin = *end;
  }
}

// A value as an attribute takes it: one double quote at either end (those the value brings are
// its own quotes, as the caller may pass a quoted value), nothing inside, since the reader ends
// the value at the next one.
std::optional<std::string_view> Unquoted(std::string_view value) {
  if (!value.empty() && value.front() == '"') value.remove_prefix(1);
  if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  if (value.find('"') != std::string_view::npos) return std::nullopt;
  return value;
}

}  // namespace

Data* XMLGet(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  return Text(e ? t.substr(e->lt, e->end - e->lt) : std::string_view());
}

Data* XMLGetValue(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  std::optional<Span> c = e ? Content(d, e->lt, e->end) : std::nullopt;
  return Text(c ? t.substr(c->begin, c->end - c->begin) : std::string_view());
}

Data* XMLGetAttributes(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  if (!e) return Text("");
  std::size_t tag_end = d.TagEnd(e->lt);
  std::size_t i = e->lt + 1;
  while (i < tag_end && Blank(t[i])) ++i;
  while (i < tag_end && NameChar(t[i])) ++i;
  while (i < tag_end && Blank(t[i])) ++i;
  std::size_t stop = tag_end - 1;
  if (stop > i && t[stop - 1] == '/') --stop;
  return Text(i < stop ? t.substr(i, stop - i) : std::string_view());
}

Data* XMLGetAttributeValue(XmlCase letter_case, const Data* xml, const Data* path, const Data* attr) {
  if (AnyTable({xml, path, attr})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  std::optional<Attribute> a = e ? FindAttribute(d, e->lt, attr->first()) : std::nullopt;
  return Text(a ? t.substr(a->value.begin, a->value.end - a->value.begin) : std::string_view());
}

Data* XMLGetRec(XmlCase letter_case, const Data* xml, const Data* count) {
  if (DataIsTable(xml)) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  bool bad = false;
  std::optional<Span> r = Record(d, count, &bad);
  if (bad) return DataCreateError();
  return Text(r ? t.substr(r->begin, r->end - r->begin) : std::string_view());
}

Data* XMLGetRecAttribute(XmlCase letter_case, const Data* xml, const Data* count, const Data* attr) {
  if (AnyTable({xml, attr})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  bool bad = false;
  std::optional<Span> r = Record(d, count, &bad);
  if (bad) return DataCreateError();
  if (!r) return Text("");
  std::string_view record = t.substr(r->begin, r->end - r->begin);
  Doc rd(record, letter_case);
  std::optional<Attribute> a = FindAttribute(rd, record.find('<'), attr->first());
  return Text(a ? record.substr(a->value.begin, a->value.end - a->value.begin) : std::string_view());
}

Data* XMLEdit(XmlCase letter_case, const Data* xml, const Data* path, const Data* replacement) {
  if (AnyTable({xml, path, replacement})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  if (!e) return Text(t);
  return Text(Piece(t, 0, e->lt) + replacement->first() + Piece(t, e->end, t.size()));
}

Data* XMLEditValue(XmlCase letter_case, const Data* xml, const Data* path, const Data* value) {
  if (AnyTable({xml, path, value})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  std::optional<Span> c = e ? Content(d, e->lt, e->end) : std::nullopt;
  if (!c) return Text(t);
  return Text(Piece(t, 0, c->begin) + value->first() + Piece(t, c->end, t.size()));
}

Data* XMLEditAttribute(Errors& errors, XmlCase letter_case, const Data* xml, const Data* path, const Data* attr,
                       const Data* value) {
  if (AnyTable({xml, path, attr, value})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::string_view name = attr->first();
  std::optional<std::string_view> v = Unquoted(value->first());
  std::optional<Element> e = SelectMeasured(d, path->first());
  if (!e || name.empty()) return Text(t);
  if (!v) {
    SetErrmsg(errors, "XMLEDITATTR: a double quote inside an attribute value would end it for its reader");
    return DataCreateError();
  }
  if (std::optional<Attribute> a = FindAttribute(d, e->lt, name)) {
    std::string out = Piece(t, 0, a->value.begin);
    if (a->value.begin == 0 || t[a->value.begin - 1] != '"') out += '"';
    out += *v;
    if (a->value.end >= t.size() || t[a->value.end] != '"') out += '"';
    return Text(out + Piece(t, a->value.end, t.size()));
  }
  std::size_t tag_end = d.TagEnd(e->lt);
  std::size_t at = tag_end - 1;
  bool slash = at > e->lt && t[at - 1] == '/';
  if (slash) --at;
  std::string added = " " + std::string(name) + "=\"" + std::string(*v) + "\"" + (slash ? " " : "");
  return Text(Piece(t, 0, at) + added + Piece(t, at, t.size()));
}

Data* XMLDelete(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  if (!e) return Text(t);
  return Text(Piece(t, 0, e->lt) + Piece(t, e->end, t.size()));
}

Data* XMLDeleteAttribute(XmlCase letter_case, const Data* xml, const Data* path, const Data* attr) {
  if (AnyTable({xml, path, attr})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  std::optional<Attribute> a = e ? FindAttribute(d, e->lt, attr->first()) : std::nullopt;
  if (!a) return Text(t);
  return Text(Piece(t, 0, a->whole.begin) + Piece(t, a->whole.end, t.size()));
}

Data* XMLInsertBefore(XmlCase letter_case, const Data* xml, const Data* path, const Data* insert) {
  if (AnyTable({xml, path, insert})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<std::size_t> lt = Select(d, path->first());
  if (!lt) return Text(t);
  return Text(Piece(t, 0, *lt) + insert->first() + Piece(t, *lt, t.size()));
}

Data* XMLInsertAfter(XmlCase letter_case, const Data* xml, const Data* path, const Data* insert) {
  if (AnyTable({xml, path, insert})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  if (!e) return Text(t);
  return Text(Piece(t, 0, e->end) + insert->first() + Piece(t, e->end, t.size()));
}

Data* XMLChopLeftBefore(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<std::size_t> lt = Select(d, path->first());
  return Text(lt ? t.substr(*lt) : t);
}

Data* XMLChopLeftAfter(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  return Text(e ? t.substr(e->end) : t);
}

Data* XMLChopRightBefore(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<std::size_t> lt = Select(d, path->first());
  return Text(lt ? t.substr(0, *lt) : t);
}

Data* XMLChopRightAfter(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  return Text(e ? t.substr(0, e->end) : t);
}

Data* XMLLocateBefore(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  return DataCreateNumber(e ? static_cast<double>(e->lt + 1) : 0);
}

Data* XMLLocateAfter(XmlCase letter_case, const Data* xml, const Data* path) {
  if (AnyTable({xml, path})) return DataTableError();
  std::string_view t = xml->first();
  Doc d(t, letter_case);
  std::optional<Element> e = SelectMeasured(d, path->first());
  return DataCreateNumber(e ? static_cast<double>(e->end + 1) : 0);
}
