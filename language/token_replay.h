// What the scanner found at a position of a frame's text, kept so that the next pass of a loop
// or the next call of a function reads it again without scanning. A lexeme depends only on the
// characters the scanner looked at and on where the text ended; the frame flags and "=" modes
// are applied afresh each time it is returned.
#pragma once

#include <vector>

// The kinds before LEX_KEYWORD yield their token whether the frame executes or not.
enum LexKind : unsigned char {
  LEX_END,
  LEX_STRUCTURAL,  // a keyword the scanner acts on (frames, loops, calls)
  LEX_COMMENT_OPEN,
  LEX_COMMENT_CLOSE,
  LEX_KEYWORD,
  LEX_KEYWORD_TEXT,  // a keyword whose text goes to the grammar
  LEX_NAME,
  LEX_NUMBER,
  LEX_QUOTED,
  LEX_RELOP,
  LEX_EQUALS,
  LEX_CHAR,
  LEX_DOLLAR,
};

struct Lexeme {
  int start = 0;  // the match, after the characters skipped before it
  int len = 0;
  int token = 0;  // the keyword's or the operator's token
  int probe = 0;  // one past the last character the scanner looked at
  int end = -1;   // the end of the text the scanner ran into; -1 when it never reached it
  LexKind kind = LEX_END;
  const char* name = nullptr;  // names and operators: the pooled text, once returned
};

// The lexemes of one text, by the position the scanner began at.
class TokenCache {
 public:
  // The lexeme found at `pos`, when the text still ends where it mattered to it.
  Lexeme* Find(int pos, int text_end) {
    std::size_t at = static_cast<std::size_t>(pos);  // a negative position is past any text
    if (at >= at_.size()) return nullptr;
    int k = at_[at];
    if (k == 0) return nullptr;
    Lexeme& lexeme = lexemes_[static_cast<std::size_t>(k - 1)];
    if (lexeme.end >= 0 ? lexeme.end != text_end : lexeme.probe > text_end) return nullptr;
    return &lexeme;
  }
  Lexeme* Store(int pos, const Lexeme& lexeme);

 private:
  std::vector<int> at_;  // index + 1 into lexemes_, 0 for none
  std::vector<Lexeme> lexemes_;
};
