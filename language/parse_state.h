// The language's state in one request: the parse frames, the scanner's buffers, the grammar's
// pending values, the block reader's place in the page and where the page run stands. What the
// scanner asks for on every token comes first.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "language/block_reader.h"
#include "language/expression_holds.h"
#include "language/grammar_actions.h"
#include "language/name_pool.h"
#include "language/page_state.h"
#include "language/parse_frames.h"
#include "language/scanner.h"
#include "language/token_replay.h"
#include "language/yystype.h"

// A few LITERAL texts in turn: a LITERAL is reduced before the token after the next one is read.
struct TokenTexts {
  std::array<StrView, 4> slots{};
  unsigned next = 0;
};

struct Parse {
  Parse() = default;
  Parse(const Parse&) = delete;
  Parse& operator=(const Parse&) = delete;
  ~Parse();  // frees the frames a block left on the stack

  // parse frames
  ParseStruct* parsestruct = nullptr;  // the innermost frame
  bool usesameloopflag = false;        // a loop's text is being re-scanned
  bool countflag = false;              // BREAKALL met a SWITCH, WHILE or FOR frame
  SpareFrames spare_frames;            // popped frames kept for reuse (a loop body pushes and pops on every pass)

  // scanner
  int charno = 0;                            // position of the next character in the current source text
  bool eqassignflag = true;                  // where "=" assigns; false where it compares
  ScanBuffer yy_current_buffer;              // the source being scanned
  std::vector<LexBufferStruct> bufferstate;  // where to go back to when a loop, splice or call ends; back() is the top
  int match_start = 0;                       // the last match in the current source
  int match_len = 0;
  int probe = 0;                   // one past the furthest character the match in progress looked at
  int probe_end = -1;              // the end of the text the match in progress ran into, or -1
  Lexeme scanned;                  // the last lexeme scanned in a text that keeps none
  PreparedBodies prepared_bodies;  // function bodies as scanned, with the lexemes of earlier calls
  TokenTexts token_texts;          // the texts the last LITERALs point at

  // grammar
  ExpressionHolds holds;         // the values the expression in progress holds
  CallArguments call_arguments;  // the argument lists of the user-function calls being read
  NamePool pool;                 // one stored copy of each name and operator text

  // block reader
  std::string_view lexinputbuffer;        // the page text the block is read from
  long lexinputindex = 0;                 // the reader's position in it
  long overlaybegin = 0;                  // where the block starts (just after "<<")
  long overlayend = -1;                   // -1, then the last character before ">>"
  BlockErrorContext block_error_context;  // the block's source and place, for its error messages

  // page run
  LayKind lay = LayKind::kStart;  // which kind of block runs
  std::string file_exit;          // the page a GOTO named
  int gotocounter = 0;            // the GOTOs this request has followed
};
