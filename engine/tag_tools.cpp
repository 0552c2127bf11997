/*
 * Finds attributes in the tag held in istring and builds the changed tag in commandbuffer. findval
 * gives the positions and the value of an attribute, repstring uses such positions to copy the tag
 * with new text in place of the old, and the Remove functions then cut attributes out of that
 * copy. QuotedValueEnd is what the scanners share to keep a '>' or an attribute name inside a
 * quoted value from being taken for markup. Positions are inclusive at both ends, while Slice
 * excludes its end.
 */
#include "engine/tag_tools.h"

#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "settings/config.h"

namespace {

constexpr std::size_t kMaxValueLength = 998;

bool IsLinkAttribute(std::string_view name) {
  return EqualsIgnoreCase(name, "HREF") || EqualsIgnoreCase(name, "KUD") || EqualsIgnoreCase(name, "KUDRETURN");
}

// Attributes that stand alone, without a value.
bool IsFlagAttribute(std::string_view name) {
  for (std::string_view flag : {"SECURE", "KUDRETURN", "AUDIO", "MULTIPLE", "VIDEO"})
    if (EqualsIgnoreCase(name, flag)) return true;
  return false;
}

// Compares letters only, without looking at what follows: HREF also matches the start of HREFLANG,
// so the caller must test the next character.
bool MatchesAt(const ScanText& text, long pos, std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k)
    if (AsciiUpper(text[pos + static_cast<long>(k)]) != AsciiUpper(word[k])) return false;
  return true;
}

// The link argument of a tag with VALUE: a blank, 0x04, the argument name, 0x04 and the value.
std::string LinkArgument(EngineState& engine, long begin) {
  // Without a VALUE the result is empty and the link stays as written. VALUE="" still gives an
  // argument, since the name and its separators are there, and a tag without NAME uses "#arg".
  FoundValue value;
  if (!findval(engine, "VALUE", begin, &value)) return {};
  std::string name = "#arg";
  FoundValue named;
  if (findval(engine, "NAME", begin, &named)) {
    if (!VarTableNameOK(named.value))
      exit_message(Fmt("%s is not a valid variable name", FileNameInMessage(named.value).c_str()));
    name = named.value;
  }
  return std::string(" \x04") + name + '\x04' + value.value;
}

std::string CutAtSpace(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && !IsTagSpace(text[k])) ++k;
  return std::string(text.substr(0, k));
}

}  // namespace

std::string_view TextAfterTag(const EngineState& engine) { return engine.copy.after_tag; }

void InitCommandBuffer(EngineState& engine) {
  engine.copy.commandbuffer.clear();
  engine.copy.commandbuffer.reserve(10000);
}

int findval(EngineState& engine, std::string_view findstring, long begin, FoundValue* found) {
  engine.copy.hrefvalueflag = 0;
  std::string argument;
  if (IsLinkAttribute(findstring)) {
    // The nested searches for VALUE and NAME go through findval too and reset hrefvalueflag, so
    // the flag can only be set after they return. Neither name is a link attribute, so the nesting
    // stops at one level.
    argument = LinkArgument(engine, begin);
    engine.copy.hrefvalueflag = argument.empty() ? 0 : 1;
  }
  const ScanText& s = engine.copy.istring;
  const bool flag = IsFlagAttribute(findstring);
  const long len = static_cast<long>(findstring.size());
  long i = begin;
  for (;;) {
    if (s[i] == '>' || s[i] == '\0') return 0;
    while (IsTagSpace(s[i]) || s[i] == '"' || s[i] == '\'') ++i;
    if (s[i] == '>' || s[i] == '\0') return 0;
    char after = s[i + len];
    if (MatchesAt(s, i, findstring)) {
      // A flag counts only when a blank or '>' follows it; SECURE=1 is passed over as another
      // attribute. KUDRETURN is both a flag and a link attribute, and is the one flag that gets a
      // value.
      if (flag && (IsTagSpace(after) || after == '>')) {
        found->xbeg = i;
        found->xend = i + len - 1;
        if (EqualsIgnoreCase(findstring, "KUDRETURN")) found->value = "kudreturn.kud" + argument;
        return 1;
      }
      if (!flag && (IsTagSpace(after) || after == '=')) {
        found->xbeg = i;
        found->xend = i + len - 1;
        long j = i + len;
        while (s[j] != '=') {
          if (s[j] == '>' || s[j] == '\0') return 0;
          ++j;
        }
        ++j;
        while (IsTagSpace(s[j])) ++j;
        if (s[j] == '>' || s[j] == '\0') return 0;
        long vbeg = j, vend = j;
        found->quote = 0;
        if (s[j] == '"' || s[j] == '\'') {
          char q = s[j];
          long k = j + 1;
          // Only the matching quote ends the value, so '>' and blanks inside belong to it. An
          // empty value has vend one below vbeg: with the opening quote at 5 and the closing one
          // at 6, vbeg is 6 and vend 5, and the slice is empty.
          while (s[k] != q) {
            if (s[k] == '\0') return 0;
            ++k;
          }
          vbeg = j + 1;
          vend = k - 1;
          found->quote = q;
        } else {
          long k = j;
          while (!IsTagSpace(s[k]) && s[k] != '>' && s[k] != '\0') ++k;
          vend = k - 1;
        }
        std::string_view value = s.Slice(vbeg, vend + 1);
        // The limit applies to the text in the tag, before ".kud" or the link argument is added;
        // 998 characters pass and 999 do not.
        if (value.size() > kMaxValueLength) exit_message("HREF Value Too Long");
        found->vbeg = vbeg;
        found->vend = vend;
        if (EqualsIgnoreCase(findstring, "KUD")) {
          found->value = CutAtSpace(value) + ".kud" + argument;
        } else if (!argument.empty()) {
          found->value = CutAtSpace(value) + argument;
        } else {
          found->value = std::string(value);
        }
        return 1;
      }
    }
    // Another attribute: a quoted value of its own is passed over whole.
    while (!IsTagSpace(s[i]) && s[i] != '"' && s[i] != '\'' && s[i] != '>' && s[i] != '\0') {
      // Jumping to the closing quote keeps TITLE="x HREF=y" from answering a search for HREF. If
      // the quote is never closed, QuotedValueEnd returns i itself and the scan goes on character
      // by character.
      if (s[i] == '=' && QuotedValueEnd(s, i) != i) {
        i = QuotedValueEnd(s, i);
        break;
      }
      ++i;
    }
    if (s[i] == '>' || s[i] == '\0') {
      found->vbeg = found->vend = i;
      return 0;
    }
    ++i;
  }
}

std::string FindVarName(const ScanText& text, long start, long end) {
  char c = text[end];
  // These characters can still belong to a name or an index, so the name is not complete yet; the
  // caller tries again with a later end. "<<" opens a code block and does not complete it either.
  if (IsAsciiAlnum(static_cast<unsigned char>(c)) || c == ',' || c == '[' || c == ']') return {};
  if (c == '<' && text[end + 1] == '<') return {};
  while (start < end && IsTagSpace(text[start])) ++start;
  if (start >= end) return {};
  // Here `end` is on the closing quote, so both quotes are left out. The test above has made sure
  // the opening quote is not taken for the closing one.
  if (text[start] == '"' && c == '"') return std::string(text.Slice(start + 1, end));
  return std::string(text.Slice(start, end));
}

long QuotedValueEnd(const ScanText& text, long eq, bool code_blocks) {
  long k = eq + 1;
  while (IsTagSpace(text[k])) ++k;
  const char quote = text[k];
  if (quote != '"' && quote != '\'') return eq;
  for (++k; text[k] != '\0'; ++k) {
    if (text[k] == quote) return k;
    if (code_blocks && text[k] == '<' && text[k + 1] == '<') {
      // A quote inside the code block must not close the value. The step after the inner loop
      // lands on the second '>' and the outer loop moves past it.
      k += 2;
      while (text[k] != '\0' && !(text[k] == '>' && text[k + 1] == '>')) ++k;
      if (text[k] == '\0') break;
      ++k;
    }
  }
  return eq;
}

long TagEnd(EngineState& engine, long from) {
  const ScanText& istring = engine.copy.istring;
  long i = from;
  // The result is the closing quote or the same '=', so the loop's own step moves on in both
  // cases.
  for (; istring[i] != '>' && istring[i] != '\0'; ++i)
    if (istring[i] == '=') i = QuotedValueEnd(istring, i);
  return i;
}

int repstring(EngineState& engine, long cbeg, long vbeg, long vend, std::string_view rstring) {
  const ScanText& istring = engine.copy.istring;
  std::string& commandbuffer = engine.copy.commandbuffer;
  long end = TagEnd(engine, cbeg);
  if (vbeg == 0) {
    commandbuffer.assign(istring.Slice(cbeg, end));
    commandbuffer += rstring;
    return 0;
  }
  // `rstring` must not point into commandbuffer, which is emptied before it is appended. In "<A
  // HREF=x>" with cbeg 1 and vbeg and vend 8, the replacement "y" gives "A HREF=y>". Quotes around
  // the old value lie outside vbeg and vend and so stay around the new one.
  commandbuffer.clear();
  if (vbeg > cbeg) commandbuffer.assign(istring.Slice(cbeg, vbeg));
  commandbuffer += rstring;
  commandbuffer += istring.Slice(vend + 1, end);
  commandbuffer += '>';
  return 0;
}

int CheckCommandString(EngineState& engine, std::size_t i, std::string_view value) {
  const std::string& commandbuffer = engine.copy.commandbuffer;
  // At least one character must follow the word, because it is read below to tell a whole name
  // from the start of a longer one.
  if (i + value.size() >= commandbuffer.size()) return 0;
  if (!EqualsIgnoreCase(std::string_view(commandbuffer).substr(i, value.size()), value)) return 0;
  char after = commandbuffer[i + value.size()];
  return (after == ' ' || after == '=') ? 1 : 0;
}

int CheckFlagString(EngineState& engine, std::size_t i, std::string_view value) {
  const std::string& commandbuffer = engine.copy.commandbuffer;
  if (i + value.size() >= commandbuffer.size()) return 0;
  if (!EqualsIgnoreCase(std::string_view(commandbuffer).substr(i, value.size()), value)) return 0;
  // Unlike CheckCommandString this takes '>' but not '=', since a flag has no value and may be
  // last in the tag.
  char after = commandbuffer[i + value.size()];
  return (IsTagSpace(after) || after == '>') ? 1 : 0;
}

void RemoveValueFromCommandBuffer(EngineState& engine, std::string_view value) {
  std::string& b = engine.copy.commandbuffer;
  auto fail = [&]() { exit_message(Fmt("Syntax error in %s Href", std::string(value).c_str())); };
  for (std::size_t i = 0; i + value.size() + 1 < b.size(); ++i) {
    // Another attribute's quoted value is text, '>' and names alike, and is passed over whole.
    if (b[i] == '=') {
      // Lands on the closing quote, or stays on the '=' when no quoted value follows, and the loop
      // then steps past it.
      i = static_cast<std::size_t>(QuotedValueEnd(ScanText(b, 0), static_cast<long>(i)));
      continue;
    }
    // CheckCommandString looks only at what follows the word, so its start is tested here. A quote
    // counts as a boundary because an attribute may follow a closing quote directly.
    const bool word_start = i == 0 || IsTagSpace(b[i - 1]) || b[i - 1] == '"' || b[i - 1] == '\'';
    if (!word_start || !CheckCommandString(engine, i, value)) continue;
    std::size_t j = i + value.size();
    while (j < b.size() && b[j] == ' ') ++j;
    // A blank after the name was accepted, so the '=' may be absent; that, a missing value and an
    // unclosed quote all go to the syntax error.
    if (j >= b.size() || b[j] != '=') fail();
    ++j;
    while (j < b.size() && b[j] == ' ') ++j;
    if (j >= b.size() || b[j] == '>') fail();
    if (b[j] == '"' || b[j] == '\'') {
      std::size_t close = b.find(b[j], j + 1);
      if (close == std::string::npos) fail();
      j = close + 1;
    } else {
      while (j < b.size() && b[j] != ' ' && b[j] != '>') ++j;
    }
    // Only the attribute goes and the blanks around it stay: "A HREF="x" ID=2>" loses 8 characters
    // from position 2 and keeps two blanks before ID. The loop goes on, so a repeated attribute is
    // removed too.
    b.erase(i, j - i);
  }
}

void RemoveFlagFromCommandBuffer(EngineState& engine, std::string_view value) {
  std::string& commandbuffer = engine.copy.commandbuffer;
  // The bound is worked out anew on each pass because erase shortens the buffer. The blank or '>'
  // after the word is kept.
  for (std::size_t i = 0; i + value.size() < commandbuffer.size(); ++i)
    if (CheckFlagString(engine, i, value)) commandbuffer.erase(i, value.size());
}
