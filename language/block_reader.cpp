#include "language/block_reader.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "language/expression_holds.h"
#include "language/grammar_actions.h"
#include "core/mystring.h"
#include "language/parse_frames.h"
#include "language/scanner.h"

std::string_view lexinputbuffer;
long lexinputindex = 0;
long overlaybegin = 0;
long overlayend = -1;

namespace {

constexpr std::size_t kExcerpt = 50;

inline char PageAt(std::size_t i) { return i < lexinputbuffer.size() ? lexinputbuffer[i] : '\0'; }

// Where the reader met a fault in the page text, for the place the error names.
void NoteReaderFault(std::size_t at);

[[noreturn]] void ReaderFatal(const char* format, std::size_t at, char quote = 0) {
  std::string excerpt(lexinputbuffer.substr(at, kExcerpt));
  std::size_t nul = excerpt.find('\0');
  if (nul != std::string::npos) excerpt.resize(nul);
  if (!doing_command_line) excerpt = HtmlEscape(excerpt);
  NoteReaderFault(at);
  if (quote) ErrmsgPrintf(format, excerpt.c_str(), quote);
  else ErrmsgPrintf(format, excerpt.c_str());
  exit_message(errmsg);
}

bool IsAlnumAt(std::size_t i) { return IsAsciiAlnum(static_cast<unsigned char>(PageAt(i))); }

bool CommentOpensAt(std::size_t i) {
  if (!EqualsIgnoreCase(lexinputbuffer.substr(i, 7), "COMMENT") || lexinputbuffer.size() < i + 7) return false;
  if (i > 0) {
    char before = lexinputbuffer[i - 1];
    if (IsAsciiAlnum(static_cast<unsigned char>(before)) || before == '.') return false;
  }
  return !IsAlnumAt(i + 7);
}

bool CommentClosesAt(std::size_t i) {
  return PageAt(i) == '/' && lexinputbuffer.size() >= i + 8 && EqualsIgnoreCase(lexinputbuffer.substr(i + 1, 7), "COMMENT") &&
         !IsAlnumAt(i + 8);
}

// A zero byte between `from` and `to` (looked for there only: a search to the page's end at
// every quote made long pages quadratic).
bool HoldsNul(std::size_t from, std::size_t to) { return lexinputbuffer.substr(from, to - from).find('\0') != std::string_view::npos; }

bool EndMarkAt(std::size_t i) { return PageAt(i) == '>' && PageAt(i + 1) == '>'; }

// The source text of the block as read so far, for the error excerpts of yyerror, and where in
// the page the scanner stands, for the place an error names.
class BlockErrorContext : public ParseErrorContext {
 public:
  bool BaseFrameExecuting() const override {
    ParseStruct* bottom = BottomFrame();
    return bottom && bottom->executeflag;
  }
  std::string FunctionName() const override { return parsestruct ? parsestruct->whichfunctionname : std::string(); }
  std::string ExcerptBeforePoint(std::size_t max, bool* at_end) const override {
    ParseStruct* owner = TextOwner(parsestruct);
    if (!owner) {
      *at_end = true;
      return {};
    }
    const std::string& text = owner->readbuffer;
    std::size_t end = charno < 0 ? 0 : static_cast<std::size_t>(charno);
    *at_end = end >= text.size();
    if (end > text.size()) end = text.size();
    std::size_t start = end > max ? end - max : 0;
    return text.substr(start, end - start);
  }
  std::string Place() const override {
    ParseStruct* base = BottomFrame();
    if (!base || source.file.empty()) return {};
    std::size_t at = reader_fault;
    if (at == kNone) {
      // An error met at the end of the text, or after blanks, belongs to the code before them.
      at = std::min(PagePosition(base), lexinputbuffer.size());
      while (at > 0 && IsAsciiSpace(static_cast<unsigned char>(lexinputbuffer[at - 1]))) --at;
    }
    int line = LineOfOffset(source.before, source.before.size()) + LineOfOffset(lexinputbuffer, at) - 1;
    return Fmt("%s, line %d", std::string(source.file).c_str(), line);
  }

  void Begin(BlockSource from) {
    source = from;
    skips.assign(1, {0, static_cast<std::size_t>(overlaybegin)});
    reader_fault = kNone;
  }
  // The reader left out page text (a comment): block text from `copied` on is page text from `page` on.
  void Skipped(std::size_t copied, std::size_t page) { skips.emplace_back(copied, page); }
  void FaultAt(std::size_t page) { reader_fault = page; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The scanner's position in the block's own text: where it stands, or, while it reads a spliced
  // text or a function body, where it left the block's text.
  static std::size_t BlockPosition(const ParseStruct* base) {
    const std::string* text = &base->readbuffer;
    int at = 0;
    if (yy_current_buffer.text == text) {
      at = charno;
    } else {
      for (auto record = bufferstate.rbegin(); record != bufferstate.rend(); ++record) {
        if (record->firststate.text == text) {
          at = record->firststate.pos;
          break;
        }
      }
    }
    return at < 0 ? 0 : static_cast<std::size_t>(at);
  }
  std::size_t PagePosition(const ParseStruct* base) const {
    std::size_t at = BlockPosition(base);
    auto after = std::upper_bound(skips.begin(), skips.end(), at, [](std::size_t p, const auto& skip) { return p < skip.first; });
    const auto& skip = *(after - 1);
    return skip.second + (at - skip.first);
  }

  BlockSource source;
  std::vector<std::pair<std::size_t, std::size_t>> skips;  // block text offset, page offset
  std::size_t reader_fault = kNone;
};

BlockErrorContext block_error_context;

void NoteReaderFault(std::size_t at) { block_error_context.FaultAt(at); }

}  // namespace

int my_yyinput(int max_size) {
  std::size_t room = max_size > 2 ? static_cast<std::size_t>(max_size - 2) : 0;
  std::size_t pos = static_cast<std::size_t>(lexinputindex);
  std::string copied;
  while (PageAt(pos) != '\0' && !EndMarkAt(pos) && copied.size() < room) {
    char c = lexinputbuffer[pos];
    if (c == '\'' || c == '"') {
      std::size_t close = lexinputbuffer.find(c, pos + 1);
      if (close == std::string_view::npos || HoldsNul(pos + 1, close)) ReaderFatal("%s - missing quotation %c", pos, c);
      std::size_t length = close - pos + 1;
      // A quoted text is delivered whole: one that does not fit waits for the next read, and
      // one longer than a whole read extends the read that begins with it.
      if (copied.size() + length > room && !copied.empty()) break;
      copied.append(lexinputbuffer.substr(pos, length));
      pos = close + 1;
      if (copied.size() >= room) break;
      continue;
    }
    if (c == '#') {
      std::size_t close = lexinputbuffer.find("/#", pos + 1);
      if (close == std::string_view::npos || HoldsNul(pos + 1, close)) ReaderFatal("%s - missing /#", pos);
      pos = close + 2;
      block_error_context.Skipped(BottomFrame()->readbuffer.size() + copied.size(), pos);
      continue;
    }
    if (c == '/' && PageAt(pos + 1) == '#') ReaderFatal("%s - unmatched end comment", pos);
    if ((c == 'C' || c == 'c') && CommentOpensAt(pos)) {
      std::size_t j = pos + 7;
      while (PageAt(j) != '\0' && !CommentClosesAt(j)) ++j;
      if (PageAt(j) == '\0') ReaderFatal("%s - missing /COMMENT", pos);
      pos = j + 8;
      block_error_context.Skipped(BottomFrame()->readbuffer.size() + copied.size(), pos);
      continue;
    }
    if (CommentClosesAt(pos)) {
      // Only the capital form is a stray end comment; the others pass to the scanner whole.
      if (lexinputbuffer.substr(pos + 1, 7) == "COMMENT") ReaderFatal("%s - unmatched end comment", pos);
      copied.append(lexinputbuffer.substr(pos, 8));
      pos += 8;
      continue;
    }
    copied += c;
    ++pos;
  }
  if (PageAt(pos) == '\0' && copied.size() < room) ReaderFatal("%s - missing &gt;&gt;", static_cast<std::size_t>(overlaybegin));
  if (EndMarkAt(pos)) overlayend = static_cast<long>(pos) - 1;
  lexinputindex = static_cast<long>(pos);
  ParseStruct* base = BottomFrame();
  base->readbuffer += copied;
  return static_cast<int>(copied.size());
}

void BeginBlock(std::string_view newinputbuffer, BlockSource source) {
  errorlist.clear();
  lexinputindex = overlaybegin;
  lexinputbuffer = newinputbuffer;
  block_error_context.Begin(source);
  overlayend = -1;
  yy_init_flex();
  PushParseStruct(FRAME_BASE);
  ParseStruct* base = parsestruct;
  base->ownstext = true;
  base->readbuffer.clear();
  eqassignflag = 1;
  usesameloopflag = 0;
  charno = 0;
  ScanBuffer buffer;
  buffer.text = &base->readbuffer;
  buffer.base = true;
  yy_switch_to_buffer(buffer);
  parse_error_context = &block_error_context;
  ResetGrammarState();
}

void EndBlock() {
  if (!parsestruct) exit_message("Base Struct Popped");
  if (parsestruct->type != FRAME_BASE) {
    std::string message;
    for (ParseStruct* frame = parsestruct; frame->next; frame = frame->next) message += ParseMissingEndError(frame);
    exit_message(message);
  }
  PopParseStruct();
}

void call_parser(Run& run, std::string_view newinputbuffer, BlockSource source) {
  BeginBlock(newinputbuffer, source);
  int failed = yyparse(run);
#ifdef KARVIS_SANITIZE
  // Every value a rule passes on is released by the rule that takes it: a hold left after a
  // clean parse is a value never let go of.
  if (!failed && errorlist.empty() && ExprHoldCount() != 0) exit_message("Expression values left held after the block");
#endif
  (void)failed;
  EndBlock();
}

void call_parser_from_fixcom(Run& run, std::string_view newinputbuffer, BlockSource source) {
  long saved = overlaybegin;
  overlaybegin = 0;
  call_parser(run, newinputbuffer, source);
  overlaybegin = saved;
}
