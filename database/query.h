// The query language of the database searches: FIELD operator VALUE terms combined with NOT,
// AND, OR and parentheses (AND and OR of equal precedence, left to right) into one record set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_context.h"
#include "database/record_bits.h"

struct DatabaseState;

enum TokenType : long {
  kTokEqual = 1,
  kTokNotEqual = 2,
  kTokLess = 3,
  kTokGreater = 4,
  kTokLessEqual = 5,
  kTokGreaterEqual = 6,
  kTokContains = 7,
  kTokBegins = 8,
  kTokOpen = 9,
  kTokClose = 10,
  kTokOr = 11,
  kTokAnd = 12,
  kTokNot = 13,
  kTokValue = 15,
  kTokField = 16,
  kTokBits = 17,
  kTokAnyBegins = 19,
  kTokAllBegin = 20,
  kTokAnyEquals = 21,
  kTokAllEqual = 22,
};

struct TokenStruct {
  long type = 0;
  long lval = 0;                       // field number of a field token
  std::string sval;                    // text of a value token
  std::unique_ptr<RecordBitSet> bits;  // an evaluated term or group
};
using TokenStack = std::vector<TokenStruct>;

constexpr std::size_t kMaxPendingTokens = 99;

enum class QueryToken { kToken, kEnd, kBad };
// The token at or after `offset` of the open database's query: kEnd at the end, kBad with the
// message in errors for an unterminated quoted string.
QueryToken gettoken(const DatabaseState& dbstate, Errors& errors, std::string_view istr, std::size_t* offset,
                    TokenStruct* tokptr);
// `instr` begins with the keyword, followed by a blank, the end or "(".
bool istoken(std::string_view token, std::string_view instr);
bool relop(const TokenStruct& tok);
enum class QueryGroup { kFound, kNone, kBad };
// The next group to reduce: kFound with its bounds (the parentheses, or the whole list without
// them), kNone when nothing is left, kBad with the message in errors.
QueryGroup FindInnerParens(Errors& errors, const TokenStack& stack, std::size_t TokenSlot, std::size_t* leftone,
                           std::size_t* rightone);
// The first NOT directly followed by a bit set, start <= i < end - 1: true with i.
bool NotThenBitField(const TokenStack& stack, std::size_t start, std::size_t end, std::size_t* notplace);

// Evaluates the (upper-cased) query over the open database into `selection`; false with the
// message in errors. An empty query selects every record, except for deleting (`deleting`).
bool EvaluateQuery(const DbContext& cx, std::string_view ibuff, std::string_view dbname, bool deleting,
                   RecordBitSet* selection);
