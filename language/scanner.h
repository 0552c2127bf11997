// The page-language scanner: a hand-written longest-match scanner over a stack of text sources
// owned by the parse frames (the block being read, EXPAND text, function bodies, loop re-scans).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TokenCache;
struct Function;
struct Parse;
struct Run;
union YYSTYPE;
struct ParseStruct;

// One text source. The characters belong to a parse frame (its readbuffer); a loop pass scans
// a span of its owner's text, so nothing is copied per pass.
struct ScanBuffer {
  const std::string* text = nullptr;
  int end = 0;                  // end of the content (memory buffers)
  bool base = false;            // the code block's buffer: refilled by the block reader, ends at text's size
  int pos = 0;                  // the scan position, saved while another buffer is current
  TokenCache* cache = nullptr;  // what earlier passes found in this text; none: scan afresh
};

// One record of the return stack: where to come back to when a loop, a splice or a call ends.
struct LexBufferStruct {
  bool firsttime = true;
  ScanBuffer firststate;
};

// A function body as it is scanned, with the lexemes of its earlier calls, and the body it was
// made from: a record freed and another made at its address must not find it.
struct PreparedBody {
  std::string source;
  std::string text;
  std::shared_ptr<TokenCache> tokens;
};
// The bodies of the functions called lately, by their record: a call finds its body without
// hashing the body's text.
using PreparedBodies = std::unordered_map<const Function*, PreparedBody>;

// Token numbers the scanner returns besides the grammar's own: the comment markers and "$" are
// grammar tokens too; these name them for the scanner's tests.
// The next token; its value goes to *lvalp.
int yylex(YYSTYPE* lvalp, Run& run);
void yy_init_flex(Parse& parse);
void yy_switch_to_buffer(Parse& parse, const ScanBuffer& buffer);
// Scans the span [start, end) of the frame's text again, keeping what it finds for the next pass.
void yy_scan_span(Parse& parse, ParseStruct* owner, int start, int end);
void yy_inject_bytes(Parse& parse, std::string_view bytes);
// The page's own text within a text the scanner reads: a spliced text or a function body
// without the marks put around it (a view into `text`).
std::string_view PageTextOf(std::string_view text);
void yy_inject_function_bytes(Parse& parse, const Function& function);
// After a RETURN has stopped the body of `call`: when all that is left of the body is its
// appended empty RETURN, the scanner goes on after it instead of dropping its tokens one by one.
void SkipAppendedReturn(Parse& parse, const ParseStruct& call);
int is_separator(char c);
void PushLexBufferStruct(Parse& parse);
void PopLexBufferStruct(Parse& parse);
void SetLexBufferStruct(Parse& parse);
void PutExpandStructOnStack(Parse& parse);
// Goes back to the buffer saved in the top record.
void ReturnToSavedBuffer(Parse& parse);

// The text of the last match (valid until the next call of yylex).
std::string_view yytext(const Parse& parse);
// Keyword look-up, ignoring case: the token, or 0 when the word is no keyword.
int LookupKeyword(std::string_view word);
// How many keywords the language has.
int KeywordCount();
// The keyword text of a token (for messages and tests), or "".
const char* KeywordText(int token);

// Filter of spliced text: keeps quoted texts whole and drops both comment forms.
std::string InjectionFilter(std::string_view bytes);
