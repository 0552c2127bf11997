#include "language/scanner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/functions.h"
#include "core/mystring.h"
#include "core/run_limit.h"
#include "grammar.tab.hpp"
#include "language/block_reader.h"
#include "language/grow_in_place.h"
#include "language/name_pool.h"
#include "language/parse_frames.h"
#include "language/parse_state.h"
#include "language/run.h"
#include "language/scanner_structure.h"
#include "language/token_replay.h"

namespace {

// The text is held in the entry, not pointed to, so the table needs no relocation when the program
// starts; a longer keyword fails to compile.
struct KeywordEntry {
  char text[32];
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

inline int BufferEnd(const Parse& parse) {
  const ScanBuffer& buffer = parse.yy_current_buffer;
  return buffer.base ? static_cast<int>(buffer.text->size()) : buffer.end;
}

// Reads more of the code block into the base frame's text; false at the end of the block.
bool Refill(Parse& parse) {
  if (!parse.yy_current_buffer.base) return false;
  return my_yyinput(parse, kReadSize) > 0;
}

// The character at position i of the current source, reading more of the block when needed;
// -1 at the end of the input. What the lexing of one match looked at goes to probe (one past
// the furthest character) and probe_end (the end of the text when it ran into it).
inline int At(Parse& parse, int i) {
  while (i >= BufferEnd(parse)) {
    if (!Refill(parse)) {
      parse.probe_end = BufferEnd(parse);
      return -1;
    }
  }
  if (i >= parse.probe) parse.probe = i + 1;
  return static_cast<unsigned char>((*parse.yy_current_buffer.text)[i]);
}

inline bool IsNameChar(int c) {
  return c >= 0 && (IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '_' || c == '.');
}
inline bool IsLetter(int c) { return c >= 0 && IsAsciiAlpha(static_cast<unsigned char>(c)); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int NameEnd(Parse& parse, int i) {
  while (IsNameChar(At(parse, i))) ++i;
  return i;
}

inline std::string_view MatchText(const Parse& parse) {
  return std::string_view(parse.yy_current_buffer.text->data() + parse.match_start,
                          static_cast<std::size_t>(parse.match_len));
}

// Single characters and operators need no pooling: their texts are fixed.
constexpr std::array<std::array<char, 2>, 256> kCharTexts = [] {
  std::array<std::array<char, 2>, 256> texts{};
  for (std::size_t c = 0; c < texts.size(); ++c) texts[c][0] = static_cast<char>(c);
  return texts;
}();

const char* CharText(int c) { return kCharTexts[static_cast<unsigned char>(c)].data(); }

// The grammar's token for a single-character operator or bracket.
int CharTokenOf(int c) {
  switch (c) {
    case '(': return OPEN_PAREN;
    case ')': return CLOSE_PAREN;
    case '*': return TIMES;
    case '+': return PLUS;
    case ',': return COMMA;
    case '-': return MINUS;
    case '/': return SLASH;
    case '[': return OPEN_BRACKET;
    default: return CLOSE_BRACKET;  // ']'
  }
}

const StrView* TextOfToken(Parse& parse, const char* text, int len) {
  TokenTexts& texts = parse.token_texts;
  StrView& slot = texts.slots[texts.next++ & 3u];
  slot = StrView{text, len};
  return &slot;
}

// How a keyword's match is returned, decided once when it is scanned: the structural keywords
// move the frames, a few keywords carry their text to the grammar.
LexKind KeywordKind(int token) {
  if (IsStructuralKeyword(token)) return LEX_STRUCTURAL;
  switch (token) {
    case KW_RETURN:
    case KW_END_RETURN:
    case KW_LOCALS:
    case KW_INTERNALSTARTFUNCTION:
    case KW_COPY:
    case KW_TO:
    case KW_END_COPY: return LEX_KEYWORD_TEXT;
    default: return LEX_KEYWORD;
  }
}

// Longest slash keyword (or /COMMENT) at position i, which holds the '/'.
int SlashMatch(Parse& parse, int i, int* token) {
  char word[64];
  word[0] = '/';
  int n = 1;
  while (n < kMaxKeywordLength && n < 63) {
    int c = At(parse, i + n);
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

int NumberEnd(Parse& parse, int i) {
  if (IsDigit(At(parse, i))) {
    while (IsDigit(At(parse, i))) ++i;
    if (At(parse, i) == '.') {
      ++i;
      while (IsDigit(At(parse, i))) ++i;
    }
  } else {  // '.'
    ++i;
    while (IsDigit(At(parse, i))) ++i;
  }
  int c = At(parse, i);
  if (c == 'e' || c == 'E') {
    int j = i + 1;
    if (At(parse, j) == '+' || At(parse, j) == '-') ++j;
    if (IsDigit(At(parse, j))) {
      while (IsDigit(At(parse, j))) ++j;
      i = j;
    }
  }
  return i;
}

int RelopLength(Parse& parse, int i) {
  int c = At(parse, i), d = At(parse, i + 1);
  switch (c) {
    case '~':
      if (d == '~') {
        int e = At(parse, i + 2);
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
Lexeme Lex(Parse& parse, int pos) {
  Lexeme lx;
  for (int start = pos;;) {
    int c = At(parse, start);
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
      lx.len = NameEnd(parse, start + 1) - start;
      const char* text = parse.yy_current_buffer.text->data() + start;
      int kw =
          lx.len <= kMaxKeywordLength ? LookupKeyword(std::string_view(text, static_cast<std::size_t>(lx.len))) : 0;
      if (kw) {
        lx.kind = KeywordKind(kw);
        lx.token = kw;
      } else if (lx.len == 7 && EqualsIgnoreCase(std::string_view(text, 7), "COMMENT")) {
        lx.kind = LEX_COMMENT_OPEN;
      } else {
        lx.kind = LEX_NAME;
      }
      return lx;
    }
    if (c == '#') {
      lx.len = NameEnd(parse, start + 1) - start;
      lx.kind = lx.len == 1 ? LEX_COMMENT_OPEN : LEX_NAME;
      return lx;
    }
    if (c == '@' && (IsLetter(At(parse, start + 1)) || At(parse, start + 1) == '#')) {
      lx.len = NameEnd(parse, start + 2) - start;
      lx.kind = LEX_NAME;
      return lx;
    }
    if (c == '/') {
      if (At(parse, start + 1) == '#') {
        lx.len = 2;
        lx.kind = LEX_COMMENT_CLOSE;
        return lx;
      }
      int kw = 0;
      int len = SlashMatch(parse, start, &kw);
      if (len > 0) {
        lx.len = len;
        lx.kind = kw == COMMENT_CLOSE ? LEX_COMMENT_CLOSE : KeywordKind(kw);
        lx.token = kw;
      } else {
        lx.kind = LEX_CHAR;
        lx.token = SLASH;
      }
      return lx;
    }
    if (IsDigit(c) || c == '.') {
      lx.len = NumberEnd(parse, start) - start;
      lx.kind = LEX_NUMBER;
      return lx;
    }
    if (c == '\'' || c == '"') {
      int j = start + 1;
      int d;
      while ((d = At(parse, j)) >= 0 && d != c) ++j;
      if (d < 0) {
        ++start;  // a quote without its partner is skipped
        continue;
      }
      lx.len = j - start + 1;
      lx.kind = LEX_QUOTED;
      return lx;
    }
    int len = RelopLength(parse, start);
    if (len > 0) {
      lx.len = len;
      lx.kind = len == 1 && c == '=' ? LEX_EQUALS : LEX_RELOP;
      return lx;
    }
    if (c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '[' || c == ']') {
      lx.kind = LEX_CHAR;
      lx.token = CharTokenOf(c);
      return lx;
    }
    if (c == '$') {
      lx.kind = LEX_DOLLAR;
      return lx;
    }
    ++start;  // any other character is skipped
  }
}

// The lexeme at `pos`, scanned: kept in the text's cache when it has one, else in the parse's
// own slot until the next token. Out of line: a loop's later passes only replay.
[[gnu::noinline]] Lexeme* ScanLexeme(Parse& parse, int pos, TokenCache* cache) {
  parse.probe = pos;
  parse.probe_end = -1;
  Lexeme& scanned = parse.scanned;
  scanned = Lex(parse, pos);
  scanned.probe = parse.probe;
  scanned.end = parse.probe_end;
  if (cache && scanned.kind != LEX_END) return cache->Store(pos, scanned);
  return &scanned;
}

// The lexeme at `pos`: kept from an earlier pass over this text when it still holds, else
// scanned.
inline Lexeme* NextLexeme(Parse& parse, int pos) {
  TokenCache* cache = parse.yy_current_buffer.cache;
  if (cache) {
    if (Lexeme* kept = cache->Find(pos, BufferEnd(parse))) return kept;
  }
  return ScanLexeme(parse, pos, cache);
}

}  // namespace

std::string_view yytext(const Parse& parse) {
  if (!parse.yy_current_buffer.text) return {};
  return MatchText(parse);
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

namespace {

// Takes the lexeme at the scan position as the match and moves past it; returns where it began.
inline int MatchLexeme(Parse& parse, const Lexeme& found) {
  int from = parse.charno;
  parse.match_start = found.start;
  parse.match_len = found.len;
  parse.charno = found.start + found.len;
  return from;
}

int ValueToken(Parse& parse, YYSTYPE& lval, Lexeme& found, int from);

// A name or operator lexeme met the first time: its text is pooled, a name's checked for its
// length, and the token made as for a kept one.
[[gnu::noinline]] int FirstPooledToken(Parse& parse, YYSTYPE& lval, Lexeme& found, int from) {
  if (found.kind == LEX_NAME && parse.match_len > kVarSize - 1) {
    // A fatal exit, off the scanner's path: the run's errors are not handed to the scanner.
    Errors& errors = RunErrors();
    ErrmsgPrintf(errors, "Variable Name %s is too long.  Max Length = %d",
                 std::string(Excerpt(MatchText(parse))).c_str(), kVarSize - 1);
    exit_message(errors.errmsg);
  }
  found.name = PooledName(parse, MatchText(parse));
  return ValueToken(parse, lval, found, from);
}

// NAME = ...: what the right-hand side builds may grow NAME's own value.
[[gnu::noinline]] int AssignToken(Parse& parse) {
  AssignTarget(parse, parse.parsestruct->lastname);
  return ASSIGN;
}

// The token of a matched lexeme that is no frame work, in a frame that executes outside a
// function body, with its value set; `from` is where the scan began. What needs a call goes out
// of line as the last thing done, so that a kept token is made without saving registers.
inline int ValueToken(Parse& parse, YYSTYPE& lval, Lexeme& found, int from) {
  switch (found.kind) {
    case LEX_KEYWORD: return found.token;
    case LEX_DOLLAR: return DOLLAR;
    case LEX_KEYWORD_TEXT:
      lval.strval = TextOfToken(parse, MatchText(parse).data(), parse.match_len);
      return found.token;
    case LEX_NUMBER: lval.strval = TextOfToken(parse, MatchText(parse).data(), parse.match_len); return LITERAL;
    case LEX_QUOTED: lval.strval = TextOfToken(parse, MatchText(parse).data() + 1, parse.match_len - 2); return LITERAL;
    case LEX_NAME:
      if (!found.name) return FirstPooledToken(parse, lval, found, from);
      lval.var = found.name;
      parse.parsestruct->lastname = found.name;
      parse.parsestruct->lastnameend = parse.charno;
      return IDENTIFIER;
    case LEX_RELOP:
      if (!found.name) return FirstPooledToken(parse, lval, found, from);
      lval.var = found.name;
      return RELOP;
    case LEX_EQUALS:
      if (!parse.eqassignflag) {
        lval.var = CharText('=');
        return RELOP;
      }
      lval.strval = TextOfToken(parse, MatchText(parse).data(), parse.match_len);
      return parse.parsestruct->lastnameend == from ? AssignToken(parse) : ASSIGN;
    case LEX_CHAR: lval.var = CharText(MatchText(parse)[0]); return found.token;
    default: return -1;  // frame work and comment marks go by TokenOf
  }
}

// A kept lexeme that goes by ValueToken: no frame work or comment mark, while the frame executes
// outside a function body.
inline bool IsPlainReplay(const Parse& parse, const Lexeme& kept) {
  const ParseStruct* frame = parse.parsestruct;
  return kept.kind >= LEX_KEYWORD && frame->executeflag && !InFunctionDefinep(frame);
}

// What the lexeme found at the scan position yields, once matched: its token, or -1 when it
// yields none. Tokens are dropped while the frame does not execute and go into the body while a
// function body is collected; the structural keywords move the frames either way.
int TokenOf(Parse& parse, YYSTYPE& lval, Variables& vars, Lexeme& found) {
  int from = MatchLexeme(parse, found);
  switch (found.kind) {
    case LEX_END: return 0;
    case LEX_STRUCTURAL: return StructuralKeyword(parse, vars, found.token, parse.match_start, parse.match_len);
    case LEX_COMMENT_OPEN: return COMMENT_OPEN;
    case LEX_COMMENT_CLOSE: return COMMENT_CLOSE;
    default: break;
  }
  if (!parse.parsestruct->executeflag) return -1;
  if (InFunctionDefinep(parse.parsestruct)) {
    ParseStructFunctionAdd(parse, MatchText(parse));
    return FUNCTIONTEXT;
  }
  return ValueToken(parse, lval, found, from);
}

// The general path of yylex: scans what no earlier pass kept and goes on past what yields no
// token.
[[gnu::noinline]] int NextToken(YYSTYPE& lval, Run& run) {
  for (;;) {
    int token = TokenOf(run.parse, lval, run.vars, *NextLexeme(run.parse, run.parse.charno));
    if (token >= 0) return token;
  }
}

// A kept lexeme that does frame work or yields no token here: its token, or the general path's
// when it yields none. A structural keyword goes to its frame work directly: a loop's header and
// end come by here on every pass.
[[gnu::noinline]] int KeptToken(YYSTYPE& lval, Run& run, Lexeme& kept) {
  int token;
  if (kept.kind == LEX_STRUCTURAL) {
    MatchLexeme(run.parse, kept);
    token = StructuralKeyword(run.parse, run.vars, kept.token, kept.start, kept.len);
  } else {
    token = TokenOf(run.parse, lval, run.vars, kept);
  }
  return token >= 0 ? token : NextToken(lval, run);
}

}  // namespace

int yylex(YYSTYPE* lvalp, Run& run) {
  // Every loop of a page reads its tokens again: a runaway page ends here.
  CheckRunLimit(run.limit, run.output);
  // Most tokens of a loop pass are kept ones that need no frame work: they are returned here
  // without a call; the rest take the general path.
  Parse& parse = run.parse;
  if (TokenCache* cache = parse.yy_current_buffer.cache) {
    if (Lexeme* kept = cache->Find(parse.charno, BufferEnd(parse))) {
      if (!IsPlainReplay(parse, *kept)) return KeptToken(*lvalp, run, *kept);
      int from = MatchLexeme(parse, *kept);
      return ValueToken(parse, *lvalp, *kept, from);
    }
  }
  return NextToken(*lvalp, run);
}

// ---------------------------------------------------------------- buffers

void yy_init_flex(Parse& parse) {
  parse.yy_current_buffer = ScanBuffer();
  parse.bufferstate.clear();
  parse.match_start = parse.match_len = 0;
}

void yy_switch_to_buffer(Parse& parse, const ScanBuffer& buffer) {
  parse.yy_current_buffer = buffer;
  parse.charno = buffer.pos;
}

void yy_scan_span(Parse& parse, ParseStruct* owner, int start, int end) {
  if (!owner->tokens) owner->tokens = std::make_shared<TokenCache>();
  ScanBuffer buffer;
  buffer.text = &owner->readbuffer;
  buffer.end = end;
  buffer.base = false;
  buffer.pos = start;
  buffer.cache = owner->tokens.get();
  yy_switch_to_buffer(parse, buffer);
}

int is_separator(char c) { return (IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') ? 0 : 1; }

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
void ScanFrameText(Parse& parse, std::shared_ptr<TokenCache> tokens) {
  ParseStruct* frame = parse.parsestruct;
  frame->ownstext = true;
  frame->tokens = std::move(tokens);
  parse.charno = 0;
  ScanBuffer buffer;
  buffer.text = &frame->readbuffer;
  buffer.end = static_cast<int>(frame->readbuffer.size());
  buffer.cache = frame->tokens.get();
  yy_switch_to_buffer(parse, buffer);
}

constexpr std::size_t kPreparedBodies = 256;

// What every prepared body ends with: an empty RETURN for a body that returns nothing itself,
// then the marks that close the call.
constexpr std::string_view kAppendedReturn = "RETURN '' /RETURN";
constexpr std::string_view kBodyClose = " INTERNALENDFUNCTION INTERNALCLEANUPFUNCTION";
constexpr std::string_view kBodyOpen = " INTERNALSTARTFUNCTION ";
constexpr std::string_view kSpliceClose = " /INTERNALEXPANDEND";

}  // namespace

std::string_view PageTextOf(std::string_view text) {
  if (text.ends_with(kBodyClose) && text.starts_with(kBodyOpen)) {
    std::size_t appended = 1 + kAppendedReturn.size() + kBodyClose.size();
    return text.substr(kBodyOpen.size(), text.size() - std::min(text.size(), kBodyOpen.size() + appended));
  }
  if (text.ends_with(kSpliceClose) && text.starts_with(' '))
    return text.substr(1, text.size() - 1 - kSpliceClose.size());
  return text;
}

void yy_inject_bytes(Parse& parse, std::string_view bytes) {
  std::string text = " ";
  text += InjectionFilter(bytes);
  text += kSpliceClose;
  parse.parsestruct->readbuffer = std::move(text);
  ScanFrameText(parse, nullptr);
}

void yy_inject_function_bytes(Parse& parse, const Function& function) {
  PreparedBodies& prepared_bodies = parse.prepared_bodies;
  auto found = prepared_bodies.find(&function);
  if (found == prepared_bodies.end() || found->second.source != function.code) {
    std::string text(kBodyOpen);
    text += InjectionFilter(function.code);
    text += ' ';
    text += kAppendedReturn;
    text += kBodyClose;
    if (found != prepared_bodies.end()) {
      prepared_bodies.erase(found);
    } else if (prepared_bodies.size() >= kPreparedBodies) {
      prepared_bodies.clear();
    }
    PreparedBody body{function.code, std::move(text), std::make_shared<TokenCache>()};
    found = prepared_bodies.emplace(&function, std::move(body)).first;
  }
  parse.parsestruct->readbuffer = found->second.text;
  ScanFrameText(parse, found->second.tokens);
}

void SkipAppendedReturn(Parse& parse, const ParseStruct& call) {
  // The call's own text is the one yy_inject_function_bytes made: it ends with these two.
  const std::string& text = call.readbuffer;
  if (parse.yy_current_buffer.text != &text || parse.yy_current_buffer.end != static_cast<int>(text.size())) return;
  int appended = static_cast<int>(text.size() - kBodyClose.size() - kAppendedReturn.size());
  if (parse.charno < 0 || parse.charno > appended) return;
  for (int i = parse.charno; i < appended; ++i)
    if (text[static_cast<std::size_t>(i)] != ' ') return;
  parse.charno = static_cast<int>(text.size() - kBodyClose.size());
}

void PushLexBufferStruct(Parse& parse) { parse.bufferstate.push_back(LexBufferStruct()); }

void PopLexBufferStruct(Parse& parse) {
  if (parse.bufferstate.empty()) exit_message("Unnecessary While State Pop");
  parse.bufferstate.pop_back();
}

void SetLexBufferStruct(Parse& parse) {
  parse.parsestruct->startcharno = 0;
  ScanBuffer saved = parse.yy_current_buffer;
  saved.pos = parse.charno;
  parse.bufferstate.back().firststate = saved;
  parse.parsestruct->endcharno = parse.charno;
}

void PutExpandStructOnStack(Parse& parse) {
  PushParseStruct(parse, FRAME_EXPAND);
  PushLexBufferStruct(parse);
  SetLexBufferStruct(parse);
}

void ReturnToSavedBuffer(Parse& parse) { yy_switch_to_buffer(parse, parse.bufferstate.back().firststate); }
