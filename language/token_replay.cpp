/*
 * Records a scanned lexeme by its position, overwriting the one already kept there.
 */
#include "language/token_replay.h"

Lexeme* TokenCache::Store(int pos, const Lexeme& lexeme) {
  if (pos < 0) return nullptr;
  std::size_t at = static_cast<std::size_t>(pos);
  if (at >= at_.size()) at_.resize(at + 1 > 2 * at_.size() ? at + 1 : 2 * at_.size(), 0);
  int k = at_[at];
  if (k == 0) {
    lexemes_.push_back(lexeme);
    k = static_cast<int>(lexemes_.size());
    at_[at] = k;
  } else {
    lexemes_[static_cast<std::size_t>(k - 1)] = lexeme;
  }
  // The pointer holds only until a later Store makes the vector grow.
  return &lexemes_[static_cast<std::size_t>(k - 1)];
}
