#include "language/scanner.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "language/block_reader.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/run_limit.h"
#include "language/parse_frames.h"
#include "language/grow_in_place.h"
#include "language/name_pool.h"
#include "language/run.h"
#include "language/scanner_structure.h"
#include "language/token_replay.h"
#include "grammar.tab.hpp"

int charno = 0;
short eqassignflag = 1;
ScanBuffer yy_current_buffer;
std::vector<LexBufferStruct> bufferstate;

namespace {

struct KeywordEntry {
  const char* text;
  int len;
  int token;
};

#include "keywords.inc"

constexpr int MaxKeywordLength() {
  int max = 0;
  for (const auto& k : kKeywords)
    if (k.len > max) max = k.len;
  return max;
}
constexpr int kMaxKeywordLength = MaxKeywordLength();

// Keyword look-up by an open-addressing hash table over the upper-cased word, built at compile
// time from the generated keyword list.
constexpr std::size_t kHashSize = 4096;
static_assert(kHashSize > 2 * kKeywordCount);

constexpr std::uint32_t HashWord(const char* text, int len) {
  std::uint32_t h = 2166136261u;
  for (int i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

struct KeywordHash {
  std::int16_t slot[kHashSize];
};

constexpr KeywordHash BuildKeywordHash() {
  KeywordHash table{};
  for (auto& s : table.slot) s = -1;
  for (int i = 0; i < kKeywordCount; ++i) {
    std::size_t at = HashWord(kKeywords[i].text, kKeywords[i].len) & (kHashSize - 1);
    while (table.slot[at] >= 0) at = (at + 1) & (kHashSize - 1);
    table.slot[at] = static_cast<std::int16_t>(i);
  }
  return table;
}
constexpr KeywordHash kKeywordHash = BuildKeywordHash();

// Refills of the code block's buffer ask the reader for at most this much at a time.
constexpr int kReadSize = 256000;

int match_start = 0;
int match_len = 0;

// What the lexing of one match looked at: one past the furthest character, and the end of the
// text when it ran into it.
int probe = 0;
int probe_end = -1;

inline int BufferEnd() {
  return yy_current_buffer.base ? static_cast<int>(yy_current_buffer.text->size()) : yy_current_buffer.end;
}

// Reads more of the code block into the base frame's text; false at the end of the block.
bool Refill() {
  if (!yy_current_buffer.base) return false;
  return my_yyinput(kReadSize) > 0;
}

// The character at position i of the current source, reading more of the block when needed;
// -1 at the end of the input.
inline int At(int i) {
  while (i >= BufferEnd()) {
    if (!Refill()) {
      probe_end = BufferEnd();
      return -1;
    }
  }
  if (i >= probe) probe = i + 1;
  return static_cast<unsigned char>((*yy_current_buffer.text)[i]);
}

inline bool IsNameChar(int c) { return c >= 0 && (IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'); }
inline bool IsLetter(int c) { return c >= 0 && IsAsciiAlpha(static_cast<unsigned char>(c)); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int NameEnd(int i) {
  while (IsNameChar(At(i))) ++i;
  return i;
}

const char* MatchText() { return yy_current_buffer.text->data() + match_start; }

// Single characters and operators need no pooling: their texts are fixed.
const char* CharText(int c) {
  static char texts[256][2];
  unsigned char at = static_cast<unsigned char>(c);
  texts[at][0] = static_cast<char>(at);
  return texts[at];
}

// The common action: the token is dropped while the frame does not execute and goes into the
// body while a function body is collected.
inline int Common(int token) {
  if (!parsestruct->executeflag) return -1;
  if (InFunctionDefinep()) {
    ParseStructFunctionAdd(std::string_view(MatchText(), static_cast<std::size_t>(match_len)));
    return FUNCTIONTEXT;
  }
  return token;
}

// Names and operators: `pooled` is the lexeme's pooled text, filled in the first time.
int NameToken(YYSTYPE& lval, const char*& pooled) {
  int t = Common(IDENTIFIER);
  if (t == IDENTIFIER) {
    if (match_len > kVarSize - 1) {
      ErrmsgPrintf("Variable Name %s is too long.  Max Length = %d",
                   std::string(Excerpt(std::string_view(MatchText(), static_cast<std::size_t>(match_len)))).c_str(),
                   kVarSize - 1);
      exit_message(errmsg);
    }
    if (!pooled) pooled = PooledName(std::string_view(MatchText(), static_cast<std::size_t>(match_len)));
    lval.var = pooled;
    parsestruct->lastname = pooled;
    parsestruct->lastnameend = charno;
  }
  return t;
}

int RelopToken(YYSTYPE& lval, const char*& pooled) {
  int t = Common(RELOP);
  if (t == RELOP) {
    if (!pooled) pooled = PooledName(std::string_view(MatchText(), static_cast<std::size_t>(match_len)));
    lval.var = pooled;
  }
  return t;
}

int CharToken(YYSTYPE& lval, int c) {
  int t = Common(c);
  if (t == c) lval.var = CharText(c);
  return t;
}

// A few texts in turn: a LITERAL is reduced before the token after the next one is read.
const StrView* TextOfToken(const char* text, int len) {
  static StrView slots[4];
  static unsigned next = 0;
  StrView& slot = slots[next++ & 3u];
  slot = StrView{text, len};
  return &slot;
}

int StrvalToken(YYSTYPE& lval, int token) {
  int t = Common(token);
  if (t == token) lval.strval = TextOfToken(MatchText(), match_len);
  return t;
}

int KeywordToken(YYSTYPE& lval, int token) {
  if (IsStructuralKeyword(token)) return StructuralKeyword(token, match_start, match_len);
  switch (token) {
    case KW_RETURN:
    case KW_END_RETURN:
    case KW_LOCALS:
    case KW_INTERNALSTARTFUNCTION:
    case KW_COPY:
    case KW_TO:
    case KW_END_COPY:
      return StrvalToken(lval, token);
    default:
      return Common(token);
  }
}

// Longest slash keyword (or /COMMENT) at position i, which holds the '/'.
int SlashMatch(int i, int* token) {
  char word[64];
  word[0] = '/';
  int n = 1;
  while (n < kMaxKeywordLength && n < 63) {
    int c = At(i + n);
    if (!(IsLetter(c) || IsDigit(c))) break;
    word[n] = AsciiUpper(static_cast<char>(c));
    ++n;
  }
  for (int len = n; len >= 2; --len) {
    std::string_view w(word, static_cast<std::size_t>(len));
    if (w == "/COMMENT") {
      *token = COMMENT_CLOSE;
      return len;
    }
    int t = LookupKeyword(w);
    if (t) {
      *token = t;
      return len;
    }
  }
  return 0;
}

int NumberEnd(int i) {
  if (IsDigit(At(i))) {
    while (IsDigit(At(i))) ++i;
    if (At(i) == '.') {
      ++i;
      while (IsDigit(At(i))) ++i;
    }
  } else {  // '.'
    ++i;
    while (IsDigit(At(i))) ++i;
  }
  int c = At(i);
  if (c == 'e' || c == 'E') {
    int j = i + 1;
    if (At(j) == '+' || At(j) == '-') ++j;
    if (IsDigit(At(j))) {
      while (IsDigit(At(j))) ++j;
      i = j;
    }
  }
  return i;
}

int RelopLength(int i) {
  int c = At(i), d = At(i + 1);
  switch (c) {
    case '~':
      if (d == '~') {
        int e = At(i + 2);
        return (e == '|' || e == '&') ? 3 : 2;
      }
      return (d == '|' || d == '&') ? 2 : 1;
    case '=': return (d == '|' || d == '&') ? 2 : 1;
    case '!': return d == '=' ? 2 : 0;
    case '<': return (d == '=' || d == '>') ? 2 : 1;
    case '>': return d == '=' ? 2 : 1;
    default: return 0;
  }
}

// The next match from `pos`: skips blanks and characters no rule takes, then finds the longest
// match. It only reads the text; what the match does is up to the caller.
Lexeme Lex(int pos) {
  Lexeme lx;
  for (int start = pos;; ) {
    int c = At(start);
    lx.start = start;
    lx.len = 1;
    if (c < 0) {
      lx.len = 0;
      lx.kind = LEX_END;
      return lx;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++start;
      continue;
    }
    if (IsLetter(c)) {
      lx.len = NameEnd(start + 1) - start;
      const char* text = yy_current_buffer.text->data() + start;
      int kw = lx.len <= kMaxKeywordLength ? LookupKeyword(std::string_view(text, static_cast<std::size_t>(lx.len))) : 0;
      if (kw) {
        lx.kind = LEX_KEYWORD;
        lx.token = kw;
      } else if (lx.len == 7 && EqualsIgnoreCase(std::string_view(text, 7), "COMMENT")) {
        lx.kind = LEX_COMMENT_OPEN;
      } else {
        lx.kind = LEX_NAME;
      }
      return lx;
    }
    if (c == '#') {
      lx.len = NameEnd(start + 1) - start;
      lx.kind = lx.len == 1 ? LEX_COMMENT_OPEN : LEX_NAME;
      return lx;
    }
    if (c == '@' && (IsLetter(At(start + 1)) || At(start + 1) == '#')) {
      lx.len = NameEnd(start + 2) - start;
      lx.kind = LEX_NAME;
      return lx;
    }
    if (c == '/') {
      if (At(start + 1) == '#') {
        lx.len = 2;
        lx.kind = LEX_COMMENT_CLOSE;
        return lx;
      }
      int kw = 0;
      int len = SlashMatch(start, &kw);
      if (len > 0) {
        lx.len = len;
        lx.kind = kw == COMMENT_CLOSE ? LEX_COMMENT_CLOSE : LEX_KEYWORD;
        lx.token = kw;
      } else {
        lx.kind = LEX_CHAR;
        lx.token = '/';
      }
      return lx;
    }
    if (IsDigit(c) || c == '.') {
      lx.len = NumberEnd(start) - start;
      lx.kind = LEX_NUMBER;
      return lx;
    }
    if (c == '\'' || c == '"') {
      int j = start + 1;
      int d;
      while ((d = At(j)) >= 0 && d != c) ++j;
      if (d < 0) {
        ++start;  // a quote without its partner is skipped
        continue;
      }
      lx.len = j - start + 1;
      lx.kind = LEX_QUOTED;
      return lx;
    }
    int len = RelopLength(start);
    if (len > 0) {
      lx.len = len;
      lx.kind = len == 1 && c == '=' ? LEX_EQUALS : LEX_RELOP;
      return lx;
    }
    if (c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '[' || c == ']') {
      lx.kind = LEX_CHAR;
      lx.token = c;
      return lx;
    }
    if (c == '$') {
      lx.kind = LEX_DOLLAR;
      return lx;
    }
    ++start;  // any other character is skipped
  }
}

// The lexeme at `pos`: kept from an earlier pass over this text when it still holds, else
// scanned (and kept when the text has a cache).
Lexeme* NextLexeme(int pos, Lexeme& scratch) {
  TokenCache* cache = yy_current_buffer.cache;
  if (cache) {
    if (Lexeme* kept = cache->Find(pos, BufferEnd())) return kept;
  }
  probe = pos;
  probe_end = -1;
  scratch = Lex(pos);
  scratch.probe = probe;
  scratch.end = probe_end;
  if (cache && scratch.kind != LEX_END) return cache->Store(pos, scratch);
  return &scratch;
}

}  // namespace

std::string_view yytext() {
  if (!yy_current_buffer.text) return {};
  return std::string_view(MatchText(), static_cast<std::size_t>(match_len));
}

int LookupKeyword(std::string_view word) {
  int len = static_cast<int>(word.size());
  if (len == 0 || len > kMaxKeywordLength) return 0;
  char upper[64];
  for (int i = 0; i < len; ++i) upper[i] = AsciiUpper(word[static_cast<std::size_t>(i)]);
  std::size_t at = HashWord(upper, len) & (kHashSize - 1);
  for (int k; (k = kKeywordHash.slot[at]) >= 0; at = (at + 1) & (kHashSize - 1)) {
    const KeywordEntry& entry = kKeywords[k];
    if (entry.len == len && std::memcmp(entry.text, upper, static_cast<std::size_t>(len)) == 0) return entry.token;
  }
  return 0;
}

int KeywordCount() { return kKeywordCount; }

const char* KeywordText(int token) {
  for (const auto& k : kKeywords)
    if (k.token == token) return k.text;
  return "";
}

int yylex(YYSTYPE* lvalp, Run& run) {
  YYSTYPE& lval = *lvalp;
  // Every loop of a page reads its tokens again: a runaway page ends here.
  CheckRunLimit(run.limit, run.output);
  for (;;) {
    Lexeme scratch;
    int from = charno;
    Lexeme* found = NextLexeme(charno, scratch);
    match_start = found->start;
    match_len = found->len;
    charno = found->start + found->len;
    int token = -1;
    switch (found->kind) {
      case LEX_END:
        return 0;
      case LEX_KEYWORD:
        token = KeywordToken(lval, found->token);
        break;
      case LEX_COMMENT_OPEN:
        return COMMENT_OPEN;
      case LEX_COMMENT_CLOSE:
        return COMMENT_CLOSE;
      case LEX_NAME:
        token = NameToken(lval, found->name);
        break;
      case LEX_NUMBER:
        token = StrvalToken(lval, LITERAL);
        break;
      case LEX_QUOTED:
        if (!parsestruct->executeflag) continue;
        if (InFunctionDefinep()) {
          ParseStructFunctionAdd(std::string_view(MatchText(), static_cast<std::size_t>(match_len)));
          return FUNCTIONTEXT;
        }
        lval.strval = TextOfToken(MatchText() + 1, match_len - 2);
        return LITERAL;
      case LEX_EQUALS:
        if (eqassignflag == 0) {
          const char* pooled = CharText('=');
          token = RelopToken(lval, pooled);
        } else {
          token = StrvalToken(lval, '=');
          // NAME = ...: what the right-hand side builds may grow NAME's own value.
          if (token == '=' && parsestruct->lastnameend == from) AssignTarget(parsestruct->lastname);
        }
        break;
      case LEX_RELOP:
        token = RelopToken(lval, found->name);
        break;
      case LEX_CHAR:
        token = CharToken(lval, found->token);
        break;
      case LEX_DOLLAR:
        token = Common('$');
        break;
    }
    if (token >= 0) return token;
  }
}

// ---------------------------------------------------------------- buffers

void yy_init_flex() {
  yy_current_buffer = ScanBuffer();
  bufferstate.clear();
  match_start = match_len = 0;
}

void yy_switch_to_buffer(const ScanBuffer& buffer) {
  yy_current_buffer = buffer;
  charno = buffer.pos;
}

void yy_scan_span(ParseStruct* owner, int start, int end) {
  if (!owner->tokens) owner->tokens = std::make_shared<TokenCache>();
  ScanBuffer buffer;
  buffer.text = &owner->readbuffer;
  buffer.end = end;
  buffer.base = false;
  buffer.pos = start;
  buffer.cache = owner->tokens.get();
  yy_switch_to_buffer(buffer);
}

int is_separator(char c) {
  return (IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') ? 0 : 1;
}

namespace {

// COMMENT at position i of text, in any case, opening a comment of spliced text.
bool CommentWordAt(std::string_view text, std::size_t i) {
  if (i + 7 > text.size() || !EqualsIgnoreCase(text.substr(i, 7), "COMMENT")) return false;
  if (i > 0 && !is_separator(text[i - 1])) return false;
  return i + 7 >= text.size() || is_separator(text[i + 7]);
}

[[noreturn]] void FilterFatal(const char* message) { exit_message(message); }

}  // namespace

std::string InjectionFilter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 1);
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    char c = bytes[i];
    if (c == '\'' || c == '"') {
      std::size_t close = bytes.find(c, i + 1);
      if (close == std::string_view::npos) FilterFatal(c == '\'' ? "Missing ' in Expand" : "Missing \" in Expand");
      out.append(bytes.substr(i, close - i + 1));
      i = close + 1;
    } else if (c == '#') {
      std::size_t close = bytes.find("/#", i + 1);
      if (close == std::string_view::npos) FilterFatal("Missing /# in Expand");
      i = close + 2;
    } else if ((c == 'C' || c == 'c') && CommentWordAt(bytes, i)) {
      std::size_t j = i + 7;
      bool found = false;
      while (j + 8 <= n) {
        std::size_t at = j;
        if (bytes[at] == '/' && EqualsIgnoreCase(bytes.substr(at + 1, 7), "COMMENT") &&
            (at + 8 >= n || is_separator(bytes[at + 8]))) {
          found = true;
          i = at + 8;
          break;
        }
        ++j;
      }
      if (!found) FilterFatal("Missing /COMMENT in Expand");
    } else {
      out += c;
      ++i;
    }
  }
  if (out.empty()) out = "\n";
  return out;
}

namespace {

// Starts scanning the current frame's new text; `tokens` keeps what is scanned of it.
void ScanFrameText(std::shared_ptr<TokenCache> tokens) {
  ParseStruct* frame = parsestruct;
  frame->ownstext = true;
  frame->tokens = std::move(tokens);
  charno = 0;
  ScanBuffer buffer;
  buffer.text = &frame->readbuffer;
  buffer.end = static_cast<int>(frame->readbuffer.size());
  buffer.cache = frame->tokens.get();
  yy_switch_to_buffer(buffer);
}

struct BodyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// A function body as it is scanned, with the lexemes of its earlier calls.
struct PreparedBody {
  std::string text;
  std::shared_ptr<TokenCache> tokens;
};

constexpr std::size_t kPreparedBodies = 256;
std::unordered_map<std::string, PreparedBody, BodyHash, std::equal_to<>>& prepared_bodies =
    *new std::unordered_map<std::string, PreparedBody, BodyHash, std::equal_to<>>();

}  // namespace

void yy_inject_bytes(std::string_view bytes) {
  std::string text = " ";
  text += InjectionFilter(bytes);
  text += " /INTERNALEXPANDEND";
  parsestruct->readbuffer = std::move(text);
  ScanFrameText(nullptr);
}

void yy_inject_function_bytes(std::string_view bytes) {
  auto found = prepared_bodies.find(bytes);
  if (found == prepared_bodies.end()) {
    std::string text = " INTERNALSTARTFUNCTION ";
    text += InjectionFilter(bytes);
    text += " RETURN '' /RETURN INTERNALENDFUNCTION INTERNALCLEANUPFUNCTION";
    if (prepared_bodies.size() >= kPreparedBodies) prepared_bodies.clear();
    found = prepared_bodies.emplace(std::string(bytes), PreparedBody{std::move(text), std::make_shared<TokenCache>()}).first;
  }
  parsestruct->readbuffer = found->second.text;
  ScanFrameText(found->second.tokens);
}

void PushLexBufferStruct() { bufferstate.push_back(LexBufferStruct()); }

void PopLexBufferStruct() {
  if (bufferstate.empty()) exit_message("Unnecessary While State Pop");
  bufferstate.pop_back();
}

void SetLexBufferStruct() {
  parsestruct->startcharno = 0;
  ScanBuffer saved = yy_current_buffer;
  saved.pos = charno;
  bufferstate.back().firststate = saved;
  parsestruct->endcharno = charno;
}

void PutExpandStructOnStack() {
  PushParseStruct(FRAME_EXPAND);
  PushLexBufferStruct();
  SetLexBufferStruct();
}

void ReturnToSavedBuffer() { yy_switch_to_buffer(bufferstate.back().firststate); }
