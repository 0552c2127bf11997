#include "language/error_notes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "language/parse_frames.h"
#include "language/parse_state.h"
#include "language/scanner.h"

namespace {

// Its texts are offsets into kCallFormTexts.
struct CallFormsEntry {
  std::uint32_t keyword_at;
  std::uint32_t forms_at;  // the signatures, as the built-in reference writes them
  bool bare;               // a form without parentheses
  std::uint64_t counts;    // bit n: a form takes n arguments in parentheses
  int from;                // a list form takes any count from this on; -1 none

  const char* keyword() const;
  const char* forms() const;
};

#include "callforms.inc"

const char* CallFormsEntry::keyword() const { return kCallFormTexts + keyword_at; }
const char* CallFormsEntry::forms() const { return kCallFormTexts + forms_at; }

const CallFormsEntry* FormsOf(std::string_view word) {
  std::string upper = GetUpperString(word);
  auto at = std::lower_bound(std::begin(kCallForms), std::end(kCallForms), upper,
                             [](const CallFormsEntry& e, const std::string& w) { return w.compare(e.keyword()) > 0; });
  return at != std::end(kCallForms) && upper == at->keyword() ? at : nullptr;
}

bool IsWordChar(char c) { return !is_separator(c); }

// The innermost call left open at the end of the code: the word before its "(" and the
// arguments it has been given so far (a trailing "," opens one more). False when the innermost
// open bracket is no call's.
bool OpenCall(std::string_view code, std::string_view* word, int* args) {
  struct Open {
    bool call;
    std::string_view word;
    int commas = 0;
    bool content = false;
  };
  std::vector<Open> open;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '\'' || c == '"') {
      std::size_t end = code.find(c, i + 1);
      if (end == std::string_view::npos) break;
      if (!open.empty()) open.back().content = true;
      i = end;
    } else if (c == '(' || c == '[') {
      if (!open.empty()) open.back().content = true;
      std::size_t end = i;
      while (end > 0 && IsAsciiSpace(static_cast<unsigned char>(code[end - 1]))) --end;
      std::size_t start = end;
      while (start > 0 && IsWordChar(code[start - 1])) --start;
      open.push_back({c == '(', code.substr(start, end - start)});
    } else if (c == ')' || c == ']') {
      if (!open.empty()) open.pop_back();
    } else if (c == ',') {
      if (!open.empty()) ++open.back().commas;
    } else if (!IsAsciiSpace(static_cast<unsigned char>(c)) && !open.empty()) {
      open.back().content = true;
    }
  }
  if (open.empty() || !open.back().call) return false;
  *word = open.back().word;
  *args = open.back().commas > 0 || open.back().content ? open.back().commas + 1 : 0;
  return true;
}

// Optimal string alignment distance: insertions, deletions, changes and swaps of neighbours.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The keyword a word that is none narrowly misses: END before a closing keyword's name
// (ENDIF, END_WHILE), or two changes from ELIF, ELSE or LOCALS (ELSEIF, ELSIF, LOCAL); empty
// for none.
std::string MissedKeyword(std::string_view word) {
  std::string w;
  for (char c : word)
    if (c != '_') w += AsciiUpper(c);
  if (w.size() > 3 && w.compare(0, 3, "END") == 0) {
    std::string closing = "/" + w.substr(3);
    if (LookupKeyword(closing)) return closing;
  }
  if (w.size() < 4) return {};
  for (const char* branch : {"ELIF", "ELSE", "LOCALS"})
    if (w.compare(0, 2, branch, 2) == 0 && Distance(w, branch) <= 2) return branch;
  return {};
}

}  // namespace

std::string CodeBeforeError(std::size_t max) {
  const ParseErrorContext* context = RunErrors().parse_error_context;
  bool at_end = false;
  return context ? context->ExcerptBeforePoint(max, &at_end) : std::string();
}

std::string CallForms(std::string_view word) {
  const CallFormsEntry* forms = FormsOf(word);
  return forms ? forms->forms() : std::string();
}

bool NeedsParentheses(std::string_view word) {
  const CallFormsEntry* forms = FormsOf(word);
  return forms && !forms->bare;
}

std::string CallFormsNote(std::string_view code) {
  std::string_view word;
  int args = 0;
  if (!OpenCall(code, &word, &args) || word.empty() || !IsAsciiAlpha(static_cast<unsigned char>(word[0]))) return {};
  const CallFormsEntry* forms = FormsOf(word);
  if (!forms) return {};
  bool taken = (args < 64 && (forms->counts >> args & 1)) || (forms->from >= 0 && args >= forms->from);
  if (taken) return {};
  return std::string(forms->keyword()) + " is called as " + forms->forms();
}

std::string NearMissNote(std::string_view code) {
  std::string note;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '\'' || c == '"') {
      std::size_t end = code.find(c, i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    if (!IsAsciiAlpha(static_cast<unsigned char>(c)) || (i > 0 && IsWordChar(code[i - 1]))) continue;
    std::size_t end = i;
    while (end < code.size() && IsWordChar(code[end])) ++end;
    std::string_view word = code.substr(i, end - i);
    i = end - 1;
    // A name given a value or indexed is a variable, whatever it looks like.
    const std::size_t next = code.find_first_not_of(" \t\r\n", end);
    if (next != std::string_view::npos && (code[next] == '=' || code[next] == '[')) continue;
    if (LookupKeyword(word)) continue;
    const ParseErrorContext* context = RunErrors().parse_error_context;
    if (context && context->DefinesVariable(word)) continue;
    std::string missed = MissedKeyword(word);
    if (!missed.empty()) note = GetUpperString(word) + " is not a keyword, " + missed + " is";
  }
  return note;
}

std::string StructureErrorNote() { return NearMissNote(CodeBeforeError(45)); }

std::string DeepCallsNote(const Parse& parse) {
  for (const ParseStruct* call = parse.parsestruct; call; call = call->next) {
    if (call->type != FRAME_FUNCTIONCALL) continue;
    int open = 0;
    for (const ParseStruct* frame = call; frame; frame = frame->next)
      if (frame->type == FRAME_FUNCTIONCALL && frame->whichfunctionname == call->whichfunctionname) ++open;
    if (open > 1) return Fmt("%s calls itself %d deep without returning", call->whichfunctionname.c_str(), open);
  }
  return {};
}
