// The tools the tag rewriters share: the text being scanned, the command buffer that receives
// the rewritten tag, the attribute finder and the tag rebuilders.
#pragma once

#include <string>
#include <string_view>

#include "core/output.h"
#include "engine/scan_text.h"

struct EngineState;

// A tag being rewritten: the position of its name, just after its name, and of its '>'.
struct TagContext {
  long cbeg = 0;
  long after_name = 0;
  long end = 0;
  std::string name;  // upper-cased
};

// A handler's answer that sends the tag to the plain copy.
constexpr int kPlainCopy = -1;

// Appends `text` to the page produced so far.
inline void WriteOutput(Output& output, std::string_view text) { output.outputbuffer += text; }
// The text that follows the tag being rewritten, in the text being copied.
std::string_view TextAfterTag(const EngineState& engine);

// The work of the tag rewriters is on the page copy's state: istring (what is being scanned, the
// page text or the current tag), commandbuffer (the rewritten tag) and hrefvalueflag.
void InitCommandBuffer(EngineState& engine);

inline bool IsTagSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An attribute found by findval.
struct FoundValue {
  std::string value;  // with the link argument appended, where findval adds one
  long vbeg = 0;      // first and last position of the value (inside its quotes)
  long vend = 0;
  long xbeg = 0;  // first and last position of the attribute's name
  long xend = 0;
  char quote = 0;  // the quote around the value, or 0
};

// Finds the attribute `findstring` in istring after `begin`; 1 when found.
int findval(EngineState& engine, std::string_view findstring, long begin, FoundValue* found);

// The variable name of a NAME attribute whose value starts at `start`, when the character at
// `end` completes it; empty while it does not.
std::string FindVarName(const ScanText& text, long start, long end);

// commandbuffer = the tag from `cbeg` to its '>' with the text from `vbeg` to `vend` replaced
// by `rstring` and the '>' after it; with `vbeg` 0, the tag without its '>' and then `rstring`,
// which brings its own '>'.
int repstring(EngineState& engine, long cbeg, long vbeg, long vend, std::string_view rstring);
// The closing quote of a quoted value after the '=' at `eq` (blanks may come between); `eq`
// itself when no quote opens a value there or it is never closed (the quote is then text). With
// `code_blocks` (page source) a code block inside the value is passed over whole.
long QuotedValueEnd(const ScanText& text, long eq, bool code_blocks = false);
// The position of the tag's '>' (or NUL) from `from` on; a '>' inside a quoted value is text.
long TagEnd(EngineState& engine, long from);

int CheckCommandString(EngineState& engine, std::size_t i, std::string_view value);
int CheckFlagString(EngineState& engine, std::size_t i, std::string_view value);
// Removes the attribute `value` with its '=' and value from commandbuffer.
void RemoveValueFromCommandBuffer(EngineState& engine, std::string_view value);
// Removes the word `value` from commandbuffer.
void RemoveFlagFromCommandBuffer(EngineState& engine, std::string_view value);
