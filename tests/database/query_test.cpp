// The query tokenizer: operators, keywords as whole words, quoted values and field words.
#include "database/query.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "database/db_state.h"

namespace {

// Tokenizes one long query and checks each token in turn against a table, then the end of input
// and two malformed strings. Every call takes the same offset and moves it past the token it read,
// so the calls must run in order.
TEST(QueryTokens, OperatorsKeywordsValuesAndFields) {
  DatabaseState state;
  state.fields.assign(3, DbField());
  state.fields[0].name = "RECORD";
  state.fields[1].name = "WHO";
  state.fields[2].name = "ORDERS";
  // A backslash is dropped before a quote (it's) but kept before another character (a\b). The run
  // of operators without blanks must split at the longest match, as in "<=", "<>", ">=".
  const std::string query = "orders=5 OR( who == 'it\\'s' ) and not X ~| \"a\\b\" <=<>>=!=~~~&=|=&ORDER<>beg SUB eq";
  const struct {
    long type;
    const char* text;  // value text, or the field number as text
  } expected[] = {{kTokField, "2"},       {kTokEqual, ""},     {kTokValue, "5"},     {kTokOr, ""},
                  {kTokOpen, ""},         {kTokField, "1"},    {kTokEqual, ""},      {kTokValue, "it's"},
                  {kTokClose, ""},        {kTokAnd, ""},       {kTokNot, ""},        {kTokValue, "X"},
                  {kTokAnyBegins, ""},    {kTokValue, "a\\b"}, {kTokLessEqual, ""},  {kTokNotEqual, ""},
                  {kTokGreaterEqual, ""}, {kTokNotEqual, ""},  {kTokContains, ""},   {kTokAllBegin, ""},
                  {kTokAnyEquals, ""},    {kTokAllEqual, ""},  {kTokValue, "ORDER"}, {kTokNotEqual, ""},
                  {kTokBegins, ""},       {kTokContains, ""},  {kTokEqual, ""}};
  Errors errors;
  std::size_t offset = 0;
  // ORDER comes back as a value: it is neither the field ORDERS nor the keyword OR followed by
  // more text.
  for (const auto& e : expected) {
    TokenStruct tok;
    ASSERT_EQ(gettoken(state, errors, query, &offset, &tok), QueryToken::kToken) << e.text;
    EXPECT_EQ(tok.type, e.type) << "at " << offset;
    if (e.type == kTokField) { EXPECT_EQ(std::to_string(tok.lval), e.text); }
    if (e.type == kTokValue) { EXPECT_EQ(tok.sval, e.text); }
  }
  TokenStruct tok;
  EXPECT_EQ(gettoken(state, errors, query, &offset, &tok), QueryToken::kEnd);
  // The offset stands at the end of the previous query, so each new string needs it back at zero.
  offset = 0;
  EXPECT_EQ(gettoken(state, errors, "'open", &offset, &tok), QueryToken::kBad);
  EXPECT_EQ(errors.errmsg, "Search String Error -3");
  offset = 0;
  EXPECT_EQ(gettoken(state, errors, "\"line\nbreak\"", &offset, &tok), QueryToken::kBad);
  EXPECT_TRUE(istoken("OR", "or("));
  EXPECT_FALSE(istoken("OR", "ORDER"));
}

}  // namespace
