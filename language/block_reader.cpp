#include "language/block_reader.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "language/error_notes.h"
#include "language/parse_state.h"
#include "language/run.h"
#include "language/scanner.h"

namespace {

constexpr std::size_t kExcerpt = 50;

inline char PageAt(const Parse& parse, std::size_t i) {
  return i < parse.lexinputbuffer.size() ? parse.lexinputbuffer[i] : '\0';
}

[[noreturn]] void ReaderFatal(Parse& parse, const char* format, std::size_t at, char quote = 0) {
  std::string excerpt(parse.lexinputbuffer.substr(at, kExcerpt));
  std::size_t nul = excerpt.find('\0');
  if (nul != std::string::npos) excerpt.resize(nul);
  // A fatal exit, which the block reader meets without the run's errors at hand.
  Errors& errors = RunErrors();
  if (!errors.doing_command_line) excerpt = HtmlEscape(excerpt);
  // Where the reader met the fault, for the place the error names.
  parse.block_error_context.FaultAt(at);
  if (quote) ErrmsgPrintf(errors, format, excerpt.c_str(), quote);
  else ErrmsgPrintf(errors, format, excerpt.c_str());
  exit_message(errors.errmsg);
}

bool IsAlnumAt(const Parse& parse, std::size_t i) { return IsAsciiAlnum(static_cast<unsigned char>(PageAt(parse, i))); }

bool CommentOpensAt(const Parse& parse, std::size_t i) {
  std::string_view page = parse.lexinputbuffer;
  if (!EqualsIgnoreCase(page.substr(i, 7), "COMMENT") || page.size() < i + 7) return false;
  if (i > 0) {
    char before = page[i - 1];
    if (IsAsciiAlnum(static_cast<unsigned char>(before)) || before == '.') return false;
  }
  return !IsAlnumAt(parse, i + 7);
}

bool CommentClosesAt(const Parse& parse, std::size_t i) {
  std::string_view page = parse.lexinputbuffer;
  return PageAt(parse, i) == '/' && page.size() >= i + 8 && EqualsIgnoreCase(page.substr(i + 1, 7), "COMMENT") &&
         !IsAlnumAt(parse, i + 8);
}

// A zero byte between `from` and `to` (looked for there only: a search to the page's end at
// every quote made long pages quadratic).
bool HoldsNul(const Parse& parse, std::size_t from, std::size_t to) {
  return parse.lexinputbuffer.substr(from, to - from).find('\0') != std::string_view::npos;
}

bool EndMarkAt(const Parse& parse, std::size_t i) { return PageAt(parse, i) == '>' && PageAt(parse, i + 1) == '>'; }

}  // namespace

bool BlockErrorContext::BaseFrameExecuting() const {
  ParseStruct* bottom = BottomFrame(*parse);
  return bottom && bottom->executeflag;
}

std::string BlockErrorContext::FunctionName() const {
  return parse->parsestruct ? parse->parsestruct->whichfunctionname : std::string();
}

std::string BlockErrorContext::DefiningFunction() const {
  // The header's words stand before the point: the last FUNCTION that no /FUNCTION closed yet.
  bool at_end = false;
  const std::string text = ExcerptBeforePoint(1000, &at_end);
  std::string name;
  for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
    if (!EqualsIgnoreCase(std::string_view(text).substr(at, 8), "FUNCTION")) continue;
    const char before = at > 0 ? text[at - 1] : ' ';
    if (IsAsciiAlnum(static_cast<unsigned char>(before)) || before == '_' || before == '.') continue;
    if (before == '/') {
      name.clear();
      continue;
    }
    std::size_t i = at + 8;
    if (i < text.size() && !IsAsciiSpace(static_cast<unsigned char>(text[i]))) continue;
    while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && (IsAsciiAlnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '.'))
      ++i;
    name = text.substr(start, i - start);
  }
  return name;
}

std::string BlockErrorContext::ExcerptBeforePoint(std::size_t max, bool* at_end) const {
  ParseStruct* owner = TextOwner(parse->parsestruct);
  if (!owner) {
    *at_end = true;
    return {};
  }
  const std::string& text = owner->readbuffer;
  std::size_t end = parse->charno < 0 ? 0 : static_cast<std::size_t>(parse->charno);
  *at_end = end >= text.size();
  // The marks around a spliced text or a function body are the scanner's, not the page's.
  std::string_view own = PageTextOf(text);
  std::size_t from = static_cast<std::size_t>(own.data() - text.data());
  end = std::clamp(end, from, from + own.size());
  std::size_t start = std::max(end > max ? end - max : 0, from);
  return text.substr(start, end - start);
}

std::string BlockErrorContext::Place() const {
  // Code of a file that EXPAND FILE= brought in stands at its own line of that file.
  if (ParseStruct* owner = TextOwner(parse->parsestruct); owner && !owner->sourcefile.empty()) {
    std::string_view text = owner->readbuffer;
    std::string_view own = PageTextOf(text);
    std::size_t from = static_cast<std::size_t>(own.data() - text.data());
    std::size_t end =
        std::clamp(parse->charno < 0 ? 0 : static_cast<std::size_t>(parse->charno), from, from + own.size());
    return Fmt("%s, line %d", owner->sourcefile.c_str(), LineOfOffset(text.substr(from), end - from));
  }
  ParseStruct* base = BottomFrame(*parse);
  if (!base || source.file.empty()) return {};
  std::string_view page = parse->lexinputbuffer;
  std::size_t at = reader_fault;
  if (at == kNone) {
    // An error met at the end of the text, or after blanks, belongs to the code before them.
    at = std::min(PagePosition(BlockPosition(base)), page.size());
    while (at > 0 && IsAsciiSpace(static_cast<unsigned char>(page[at - 1]))) --at;
  }
  return Fmt("%s, line %d", std::string(source.file).c_str(), PageLine(at));
}

std::size_t BlockErrorContext::Point() const {
  ParseStruct* base = parse ? BottomFrame(*parse) : nullptr;
  return base ? BlockPosition(base) : 0;
}

std::string BlockErrorContext::OpenedAt(std::size_t point) const {
  if (source.file.empty()) return {};
  return Fmt("opened on line %d", PageLine(std::min(PagePosition(point), parse->lexinputbuffer.size())));
}

bool BlockErrorContext::DefinesVariable(std::string_view name) const {
  if (!variables || !variables->variabletables) return false;
  return VariableTableDefinedp(variables->variabletables, name) ||
         VariableTableDefinedp(variables->lastvariabletable, name);
}

void BlockErrorContext::Begin(const Parse& state, BlockSource from, const Variables* vars) {
  parse = &state;
  variables = vars;
  source = from;
  skips.assign(1, {0, static_cast<std::size_t>(state.overlaybegin)});
  reader_fault = kNone;
}

// The scanner's position in the block's own text: where it stands, or, while it reads a spliced
// text or a function body, where it left the block's text.
std::size_t BlockErrorContext::BlockPosition(const ParseStruct* base) const {
  const std::string* text = &base->readbuffer;
  int at = 0;
  if (parse->yy_current_buffer.text == text) {
    at = parse->charno;
  } else {
    for (auto record = parse->bufferstate.rbegin(); record != parse->bufferstate.rend(); ++record) {
      if (record->firststate.text == text) {
        at = record->firststate.pos;
        break;
      }
    }
  }
  return at < 0 ? 0 : static_cast<std::size_t>(at);
}

std::size_t BlockErrorContext::PagePosition(std::size_t at) const {
  auto after =
      std::upper_bound(skips.begin(), skips.end(), at, [](std::size_t p, const auto& skip) { return p < skip.first; });
  const auto& skip = *(after - 1);
  return skip.second + (at - skip.first);
}

int BlockErrorContext::PageLine(std::size_t at) const {
  return LineOfOffset(source.before, source.before.size()) + LineOfOffset(parse->lexinputbuffer, at) - 1;
}

int my_yyinput(Parse& parse, int max_size) {
  std::string_view page = parse.lexinputbuffer;
  std::size_t room = max_size > 2 ? static_cast<std::size_t>(max_size - 2) : 0;
  std::size_t pos = static_cast<std::size_t>(parse.lexinputindex);
  std::string copied;
  while (PageAt(parse, pos) != '\0' && !EndMarkAt(parse, pos) && copied.size() < room) {
    char c = page[pos];
    if (c == '\'' || c == '"') {
      std::size_t close = page.find(c, pos + 1);
      if (close == std::string_view::npos || HoldsNul(parse, pos + 1, close))
        ReaderFatal(parse, "%s - missing quotation %c", pos, c);
      std::size_t length = close - pos + 1;
      // A quoted text is delivered whole: one that does not fit waits for the next read, and
      // one longer than a whole read extends the read that begins with it.
      if (copied.size() + length > room && !copied.empty()) break;
      copied.append(page.substr(pos, length));
      pos = close + 1;
      if (copied.size() >= room) break;
      continue;
    }
    if (c == '#') {
      std::size_t close = page.find("/#", pos + 1);
      if (close == std::string_view::npos || HoldsNul(parse, pos + 1, close))
        ReaderFatal(parse, "%s - missing /#", pos);
      pos = close + 2;
      parse.block_error_context.Skipped(BottomFrame(parse)->readbuffer.size() + copied.size(), pos);
      continue;
    }
    if (c == '/' && PageAt(parse, pos + 1) == '#') ReaderFatal(parse, "%s - unmatched end comment", pos);
    if ((c == 'C' || c == 'c') && CommentOpensAt(parse, pos)) {
      std::size_t j = pos + 7;
      while (PageAt(parse, j) != '\0' && !CommentClosesAt(parse, j)) ++j;
      if (PageAt(parse, j) == '\0') ReaderFatal(parse, "%s - missing /COMMENT", pos);
      pos = j + 8;
      parse.block_error_context.Skipped(BottomFrame(parse)->readbuffer.size() + copied.size(), pos);
      continue;
    }
    if (CommentClosesAt(parse, pos)) {
      // Only the capital form is a stray end comment; the others pass to the scanner whole.
      if (page.substr(pos + 1, 7) == "COMMENT") ReaderFatal(parse, "%s - unmatched end comment", pos);
      copied.append(page.substr(pos, 8));
      pos += 8;
      continue;
    }
    copied += c;
    ++pos;
  }
  if (PageAt(parse, pos) == '\0' && copied.size() < room)
    ReaderFatal(parse, "%s - missing &gt;&gt;", static_cast<std::size_t>(parse.overlaybegin));
  if (EndMarkAt(parse, pos)) parse.overlayend = static_cast<long>(pos) - 1;
  parse.lexinputindex = static_cast<long>(pos);
  ParseStruct* base = BottomFrame(parse);
  base->readbuffer += copied;
  return static_cast<int>(copied.size());
}

void BeginBlock(Parse& parse, Errors& errors, std::string_view newinputbuffer, BlockSource source,
                const Variables* vars) {
  errors.errorlist.clear();
  parse.lexinputindex = parse.overlaybegin;
  parse.lexinputbuffer = newinputbuffer;
  parse.block_error_context.Begin(parse, source, vars);
  parse.overlayend = -1;
  yy_init_flex(parse);
  PushParseStruct(parse, FRAME_BASE);
  ParseStruct* base = parse.parsestruct;
  base->ownstext = true;
  base->readbuffer.clear();
  parse.eqassignflag = true;
  parse.usesameloopflag = false;
  parse.charno = 0;
  ScanBuffer buffer;
  buffer.text = &base->readbuffer;
  buffer.base = true;
  yy_switch_to_buffer(parse, buffer);
  errors.parse_error_context = &parse.block_error_context;
  ResetGrammarState(parse);
}

void EndBlock(Parse& parse) {
  if (!parse.parsestruct) exit_message("Base Struct Popped");
  if (parse.parsestruct->type != FRAME_BASE) {
    // Where each frame left open was opened, the innermost first; one alone needs no name.
    std::string message, opened;
    for (ParseStruct* frame = parse.parsestruct; frame->next; frame = frame->next) {
      message += ParseMissingEndError(frame);
      std::string at = parse.block_error_context.OpenedAt(frame->openedat);
      if (at.empty()) continue;
      bool alone = frame == parse.parsestruct && !frame->next->next;
      opened += (opened.empty() ? "" : ", ") + (alone ? at : std::string(ParseFirstName(frame->type)) + " " + at);
    }
    std::string note = StructureErrorNote();
    if (!opened.empty() && !note.empty()) opened += "; ";
    exit_message(message, opened + note);
  }
  PopParseStruct(parse);
}

void call_parser(Run& run, std::string_view newinputbuffer, BlockSource source) {
  BeginBlock(run.parse, run.errors, newinputbuffer, source, &run.vars);
  int failed = yyparse(run);
#ifdef KARVIS_SANITIZE
  // Every value a rule passes on is released by the rule that takes it: a hold left after a
  // clean parse is a value never let go of.
  if (!failed && run.errors.errorlist.empty() && ExprHoldCount(run.parse) != 0)
    exit_message("Expression values left held after the block");
#endif
  (void)failed;
  EndBlock(run.parse);
}

void call_parser_from_fixcom(Run& run, std::string_view newinputbuffer, BlockSource source) {
  long saved = run.parse.overlaybegin;
  run.parse.overlaybegin = 0;
  call_parser(run, newinputbuffer, source);
  run.parse.overlaybegin = saved;
}
