#include "language/scanner.h"

#include <cstdint>
#include <cstring>

#include "language/block_reader.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/run_limit.h"
#include "language/parse_frames.h"
#include "language/scanner_structure.h"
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
    if (!Refill()) return -1;
  }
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

void CopyVar(int token_len) {
  int n = token_len < kVarSize - 1 ? token_len : kVarSize - 1;
  std::memcpy(yylval.var, MatchText(), static_cast<std::size_t>(n));
  yylval.var[n] = '\0';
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

int NameToken() {
  int t = Common(IDENTIFIER);
  if (t == IDENTIFIER) {
    if (match_len > kVarSize - 1) {
      ErrmsgPrintf("Variable Name %s is too long.  Max Length = %d",
                   std::string(MatchText(), static_cast<std::size_t>(match_len)).c_str(), kVarSize - 1);
      exit_message(errmsg);
    }
    CopyVar(match_len);
  }
  return t;
}

int RelopToken() {
  int t = Common(RELOP);
  if (t == RELOP) CopyVar(match_len);
  return t;
}

int CharToken(int c) {
  int t = Common(c);
  if (t == c) CopyVar(match_len);
  return t;
}

int StrvalToken(int token) {
  int t = Common(token);
  if (t == token) yylval.strval = StrView{MatchText(), match_len};
  return t;
}

int KeywordToken(int token) {
  if (IsStructuralKeyword(token)) return StructuralKeyword(token, match_start, match_len);
  switch (token) {
    case KW_RETURN:
    case KW_END_RETURN:
    case KW_LOCALS:
    case KW_INTERNALSTARTFUNCTION:
    case KW_COPY:
    case KW_TO:
    case KW_END_COPY:
      return StrvalToken(token);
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

int yylex() {
  // Every loop of a page reads its tokens again: a runaway page ends here.
  CheckRunLimit();
  for (;;) {
    int start = charno;
    int c = At(start);
    if (c < 0) return 0;
    match_start = start;
    int len = 1;
    int token = -1;

    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      charno = start + 1;
      continue;
    }
    if (IsLetter(c)) {
      len = NameEnd(start + 1) - start;
      match_len = len;
      charno = start + len;
      int kw = len <= kMaxKeywordLength ? LookupKeyword(std::string_view(MatchText(), static_cast<std::size_t>(len))) : 0;
      if (kw) {
        token = KeywordToken(kw);
      } else if (len == 7 && EqualsIgnoreCase(std::string_view(MatchText(), 7), "COMMENT")) {
        return COMMENT_OPEN;
      } else {
        token = NameToken();
      }
    } else if (c == '#') {
      len = NameEnd(start + 1) - start;
      match_len = len;
      charno = start + len;
      if (len == 1) return COMMENT_OPEN;
      token = NameToken();
    } else if (c == '@' && (IsLetter(At(start + 1)) || At(start + 1) == '#')) {
      len = NameEnd(start + 2) - start;
      match_len = len;
      charno = start + len;
      token = NameToken();
    } else if (c == '/') {
      int kw = 0;
      if (At(start + 1) == '#') {
        match_len = 2;
        charno = start + 2;
        return COMMENT_CLOSE;
      }
      len = SlashMatch(start, &kw);
      if (len > 0) {
        match_len = len;
        charno = start + len;
        if (kw == COMMENT_CLOSE) return COMMENT_CLOSE;
        token = KeywordToken(kw);
      } else {
        match_len = 1;
        charno = start + 1;
        token = CharToken('/');
      }
    } else if (IsDigit(c) || c == '.') {
      len = NumberEnd(start) - start;
      match_len = len;
      charno = start + len;
      token = StrvalToken(LITERAL);
    } else if (c == '\'' || c == '"') {
      int j = start + 1;
      int d;
      while ((d = At(j)) >= 0 && d != c) ++j;
      if (d < 0) {
        charno = start + 1;  // a quote without its partner is skipped
        continue;
      }
      len = j - start + 1;
      match_len = len;
      charno = start + len;
      if (!parsestruct->executeflag) continue;
      if (InFunctionDefinep()) {
        ParseStructFunctionAdd(std::string_view(MatchText(), static_cast<std::size_t>(len)));
        return FUNCTIONTEXT;
      }
      yylval.strval = StrView{MatchText() + 1, len - 2};
      return LITERAL;
    } else if ((len = RelopLength(start)) > 0) {
      match_len = len;
      charno = start + len;
      if (len == 1 && c == '=') {
        if (eqassignflag == 0) {
          token = RelopToken();
        } else {
          token = StrvalToken('=');
        }
      } else {
        token = RelopToken();
      }
    } else if (c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '[' || c == ']') {
      match_len = 1;
      charno = start + 1;
      token = CharToken(c);
    } else if (c == '$') {
      match_len = 1;
      charno = start + 1;
      token = Common('$');
    } else {
      charno = start + 1;  // any other character is skipped
      continue;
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

void yy_scan_span(const std::string* text, int start, int end) {
  ScanBuffer buffer;
  buffer.text = text;
  buffer.end = end;
  buffer.base = false;
  buffer.pos = start;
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

void ScanFrameText(std::string text) {
  ParseStruct* frame = parsestruct;
  frame->readbuffer = std::move(text);
  frame->ownstext = true;
  charno = 0;
  yy_scan_span(&frame->readbuffer, 0, static_cast<int>(frame->readbuffer.size()));
}

}  // namespace

void yy_inject_bytes(std::string_view bytes) {
  std::string text = " ";
  text += InjectionFilter(bytes);
  text += " /INTERNALEXPANDEND";
  ScanFrameText(std::move(text));
}

void yy_inject_function_bytes(std::string_view bytes) {
  std::string text = " INTERNALSTARTFUNCTION ";
  text += InjectionFilter(bytes);
  text += " RETURN '' /RETURN INTERNALENDFUNCTION INTERNALCLEANUPFUNCTION";
  ScanFrameText(std::move(text));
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
