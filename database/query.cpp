/*
 * Turns a search text into one record set in two passes. EvaluateQuery first takes tokens from
 * gettoken and, whenever a value completes FIELD operator VALUE, replaces the three by one bit set
 * token; a range on a numeric field may be held back so that later bounds on that field share its
 * index read. Then FindInnerParens names one group after another, and in each the NOTs are applied
 * before AND and OR are joined from left to right. The query holds when a single bit set is left
 * on the stack.
 */
#include "database/query.h"

#include <optional>

#include "core/errors.h"
#include "core/mystring.h"
#include "database/database.h"
#include "database/key_values.h"
#include "database/term_search.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Quotes are not among the ends, so a quote inside an unquoted word stays part of it.
bool WordEnd(char c) { return Blank(c) || std::string_view("()<>!~=").find(c) != std::string_view::npos; }

// Pass only types that relop accepts: any type without a case of its own comes out as "=&", not as
// an error.
std::string_view OperatorText(long type) {
  switch (type) {
    case kTokEqual: return "=";
    case kTokNotEqual: return "<>";
    case kTokLess: return "<";
    case kTokGreater: return ">";
    case kTokLessEqual: return "<=";
    case kTokGreaterEqual: return ">=";
    case kTokContains: return "~~";
    case kTokBegins: return "~";
    case kTokAnyBegins: return "~|";
    case kTokAllBegin: return "~&";
    case kTokAnyEquals: return "=|";
    default: return "=&";
  }
}

// Only a '$' in first place goes: "$5" becomes "5", while " $5" stays as it is.
std::string_view SkipDollar(std::string_view value) {
  return !value.empty() && value[0] == '$' ? value.substr(1) : value;
}

bool NumericField(const DbField& f) {
  return f.type == kFieldINT || f.type == kFieldFLT || f.type == kFieldDAT || f.type == kFieldDOL;
}

// Only these four bound a range on one side, so "=" and "<>" are neither held back nor folded into
// a waiting range.
bool RangeToken(long op) {
  return op == kTokLess || op == kTokGreater || op == kTokLessEqual || op == kTokGreaterEqual;
}

// The value of a term on a numeric field as the field's keys compare it; false with the
// message in errors.
bool NumericValue(Errors& errors, const DbField& f, const std::string& value, double* key) {
  switch (f.type) {
    case kFieldFLT: *key = ReadDecimalPrefix(SkipDollar(value)); return true;
    case kFieldDAT: *key = DateToLong(value); return true;
    // Money compares in whole cents, so "12.50" gives the key 1250. This is the one case that can
    // fail.
    case kFieldDOL: {
      std::int32_t cents = 0;
      if (!DollarCents(SkipDollar(value), &cents)) {
        SetErrmsg(errors, kDollarTooLarge);
        return false;
      }
      *key = cents;
      return true;
    }
    default: *key = IntegerKey(SkipDollar(value)); return true;
  }
}

// One term into a new bit set; false with the message in errors.
bool EvaluateTerm(const DbContext& cx, int field, long op, const std::string& value, std::string_view dbname,
                  RecordBitSet* bits) {
  const DbField& f = cx.db.dbstate.fields[static_cast<std::size_t>(field)];
  const std::string_view fop = OperatorText(op);
  if (f.type == kFieldSTR) return ssearch(cx.db, cx.errors, field, fop, value, *bits);
  if (f.type == kFieldGRP) return msearch(cx, field, fop, value, *bits, dbname);
  double key = 0;
  if (!NumericValue(cx.errors, f, value, &key)) return false;
  if (f.type == kFieldFLT) return fsearch(cx.db, cx.errors, field, fop, key, *bits);
  // For the types that get here the key was made from an int32, which a double holds exactly, so
  // the cast loses nothing.
  return isearch(cx.db, cx.errors, field, fop, static_cast<std::int32_t>(key), *bits);
}

// A range term whose index read waits for the terms after it: bounds on the same field joined
// to it by AND narrow the one range it reads. It sits in the stack as a bit set not yet filled.
struct PendingRange {
  // Index of the kTokBits token whose bits stay null until the range is read.
  std::size_t slot = 0;
  int field = 0;
  std::vector<RangeBound> bounds;
};

// The tokens after a pending range so far, then `tok`, can still be "AND FIELD op value" on its field.
bool ContinuesRange(const PendingRange& pending, const TokenStack& stack, const TokenStruct& tok) {
  // The difference is 1 while the waiting term is on top. In "A > 5 AND A < 9" the second bound
  // arrives as AND at 1, A at 2, < at 3 and 9 at 4. A different field or operator at its step ends
  // the waiting.
  switch (stack.size() - pending.slot) {
    case 1: return tok.type == kTokAnd;
    case 2: return tok.type == kTokField && tok.lval == pending.field;
    case 3: return RangeToken(tok.type);
    case 4: return tok.type == kTokValue;
    default: return false;
  }
}

// A range term may wait when AND with what comes before it cannot change the result of joining
// it with a later bound first: it opens the query or a group, or follows "set AND".
bool MayWait(const TokenStack& stack, std::size_t field_slot) {
  // Joining is left to right, so "X OR A > 5 AND A < 9" means (X OR A > 5) AND A < 9, and merging
  // the two bounds first would change it. After "X AND" the grouping makes no difference. A term
  // after NOT does not wait either, since NOT covers that term alone.
  if (field_slot == 0 || stack[field_slot - 1].type == kTokOpen) return true;
  return field_slot >= 2 && stack[field_slot - 1].type == kTokAnd && stack[field_slot - 2].type == kTokBits;
}

}  // namespace

// Only the query text is folded to upper case, so `token` must be given in upper case.
bool istoken(std::string_view token, std::string_view instr) {
  if (instr.size() < token.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i)
    if (AsciiUpper(instr[i]) != token[i]) return false;
  // Without this check on the next character, a word such as "ORDER" would be read as the keyword
  // OR.
  return instr.size() == token.size() || Blank(instr[token.size()]) || instr[token.size()] == '(';
}

// The two ranges are the comparison operators of TokenType; 9 to 17 are structure, words and bit
// sets. A new operator has to fall inside these ranges or be added here.
bool relop(const TokenStruct& tok) { return (tok.type >= 1 && tok.type <= 8) || (tok.type >= 19 && tok.type <= 22); }

// Tries a quoted string, then an operator, then a keyword, and takes what is left as a word. On
// kBad the offset is not moved.
QueryToken gettoken(const DatabaseState& dbstate, Errors& errors, std::string_view istr, std::size_t* offset,
                    TokenStruct* tokptr) {
  std::size_t i = *offset;
  while (i < istr.size() && Blank(istr[i])) ++i;
  *tokptr = TokenStruct();
  if (i >= istr.size()) {
    *offset = i;
    return QueryToken::kEnd;
  }
  const char c = istr[i];
  if (c == '\'' || c == '"') {
    std::string value;
    std::size_t j = i + 1;
    for (;; ++j) {
      if (j >= istr.size() || istr[j] == '\n' || istr[j] == '\r') {
        SetErrmsg(errors, "Search String Error -3");
        return QueryToken::kBad;
      }
      // A backslash escapes only the quote that opened the string: 'it\'s' gives it's. Before
      // other characters it is kept as text.
      if (istr[j] == '\\' && j + 1 < istr.size() && istr[j + 1] == c) {
        value += c;
        ++j;
        continue;
      }
      if (istr[j] == c) break;
      value += istr[j];
    }
    // Quoted text is a value even when it spells a field name or a keyword, so quotes are the way
    // to search for such a word.
    tokptr->type = kTokValue;
    tokptr->sval = value;
    *offset = j + 1;
    return QueryToken::kToken;
  }
  // The first match wins, so the two-character operators must stand before "<", "~", ">" and "=";
  // otherwise "<=" would be read as "<" followed by "=".
  static constexpr struct {
    std::string_view text;
    long type;
  } kOperators[] = {{"<=", kTokLessEqual}, {"<>", kTokNotEqual},     {"~~", kTokContains}, {"~|", kTokAnyBegins},
                    {"~&", kTokAllBegin},  {">=", kTokGreaterEqual}, {"!=", kTokNotEqual}, {"==", kTokEqual},
                    {"=|", kTokAnyEquals}, {"=&", kTokAllEqual},     {"<", kTokLess},      {"~", kTokBegins},
                    {">", kTokGreater},    {"=", kTokEqual},         {"(", kTokOpen},      {")", kTokClose}};
  for (const auto& op : kOperators) {
    if (istr.substr(i, op.text.size()) == op.text) {
      tokptr->type = op.type;
      *offset = i + op.text.size();
      return QueryToken::kToken;
    }
  }
  static constexpr struct {
    std::string_view word;
    long type;
  } kKeywords[] = {{"OR", kTokOr},      {"EQ", kTokEqual},     {"AND", kTokAnd},
                   {"BEG", kTokBegins}, {"SUB", kTokContains}, {"NOT", kTokNot}};
  // Keywords come before field names: "SUB = 1" starts with the operator SUB, but "SUB=1" goes on
  // to the word below because no blank follows.
  for (const auto& k : kKeywords)
    if (istoken(k.word, istr.substr(i))) {
      tokptr->type = k.type;
      *offset = i + k.word.size();
      return QueryToken::kToken;
    }
  std::size_t j = i;
  while (j < istr.size() && !WordEnd(istr[j])) ++j;
  const std::string word(istr.substr(i, j - i));
  *offset = j;
  const int field = dbstate.FindFieldIgnoringCase(word);
  if (field >= 0) {
    tokptr->type = kTokField;
    tokptr->lval = field;
  } else {
    tokptr->type = kTokValue;
    tokptr->sval = word;
  }
  return QueryToken::kToken;
}

// Each opening parenthesis replaces the one remembered before, so the first closing one ends an
// innermost group: with "(" at slots 0 and 3 and ")" at 5 and 6, the bounds are 3 and 5.
QueryGroup FindInnerParens(Errors& errors, const TokenStack& stack, std::size_t TokenSlot, std::size_t* leftone,
                           std::size_t* rightone) {
  bool open_seen = false;
  std::size_t open = 0;
  for (std::size_t i = 0; i < TokenSlot; ++i) {
    if (stack[i].type == kTokOpen) {
      open_seen = true;
      open = i;
    } else if (stack[i].type == kTokClose) {
      if (!open_seen) {
        SetErrmsg(errors, "Syntax error: unmatched right parenthesis in search\n");
        return QueryGroup::kBad;
      }
      *leftone = open;
      *rightone = i;
      return QueryGroup::kFound;
    }
  }
  if (open_seen) {
    SetErrmsg(errors, "Syntax error: unmatched left parenthesis in search\n");
    return QueryGroup::kBad;
  }
  // A single token has nothing to be joined with; EvaluateQuery then checks that it is a bit set.
  if (TokenSlot < 2) return QueryGroup::kNone;
  *leftone = 0;
  *rightone = TokenSlot - 1;
  return QueryGroup::kFound;
}

// In NOT NOT set, the second NOT is found first; once the caller has applied and erased it, the
// first stands next to the set and is found by the next call.
bool NotThenBitField(const TokenStack& stack, std::size_t start, std::size_t end, std::size_t* notplace) {
  for (std::size_t i = start; i + 1 < end; ++i)
    if (stack[i].type == kTokNot && stack[i + 1].type == kTokBits) {
      *notplace = i;
      return true;
    }
  return false;
}

bool EvaluateQuery(const DbContext& cx, std::string_view ibuff, std::string_view dbname, bool deleting,
                   RecordBitSet* selection) {
  const DatabaseState& dbstate = cx.db.dbstate;
  const std::int64_t records = dbstate.total_records();
  TokenStack stack;
  std::optional<PendingRange> pending;
  std::size_t merged = 0;  // tokens folded away with the terms joined to a pending range
  // The pending range read as it stands; every message it may give comes before any later one.
  auto settle = [&] {
    if (!pending) return true;
    auto bits = std::make_unique<RecordBitSet>(records);
    const bool ok = rangesearch(cx.db, cx.errors, pending->field, pending->bounds, *bits);
    stack[pending->slot].bits = std::move(bits);
    // Cleared after a failed read too, so a further call reads nothing and returns true.
    pending.reset();
    return ok;
  };
  std::size_t offset = 0;
  for (;;) {
    TokenStruct tok;
    const QueryToken r = gettoken(dbstate, cx.errors, ibuff, &offset, &tok);
    // The range is read before a token that breaks the pattern is acted on, and also at the end of
    // the text, so no bit set token reaches the second pass with null bits.
    if (pending && (r != QueryToken::kToken || !ContinuesRange(*pending, stack, tok)) && !settle()) return false;
    if (r == QueryToken::kEnd) break;
    if (r == QueryToken::kBad) return false;
    if (tok.type == kTokField && !dbstate.fields[static_cast<std::size_t>(tok.lval)].searchable()) {
      ErrmsgPrintf(cx.errors, "Field %s is not searchable.",
                   dbstate.fields[static_cast<std::size_t>(tok.lval)].name.c_str());
      return false;
    }
    if (tok.type == kTokValue) {
      const std::size_t n = stack.size();
      if (n < 2 || !relop(stack[n - 1]) || stack[n - 2].type != kTokField) {
        SetErrmsg(cx.errors, "Illegal Search Syntax(1.1)");
        return false;
      }
      const int field = static_cast<int>(stack[n - 2].lval);
      const DbField& f = dbstate.fields[static_cast<std::size_t>(field)];
      const long op = stack[n - 1].type;
      // With a range pending, ContinuesRange has already matched this value, so the field and the
      // operator are known to fit it.
      if (NumericField(f) && RangeToken(op) && (pending || MayWait(stack, n - 2))) {
        double key = 0;
        if (!NumericValue(cx.errors, f, tok.sval, &key)) {
          // Read the waiting range first, as it would have been read before this value was seen.
          if (settle()) SetErrmsg(cx.errors, kDollarTooLarge);
          return false;
        }
        const RangeBound bound{OperatorText(op), key};
        if (pending) {
          // "AND FIELD op" folded into the waiting term.
          pending->bounds.push_back(bound);
          // Drops AND, FIELD and the operator, which leaves the waiting term on top again.
          stack.resize(n - 3);
          // Unfolded, this term would have left two tokens behind, its AND and its bit set.
          merged += 2;
        } else {
          stack.resize(n - 2);
          TokenStruct term;
          term.type = kTokBits;
          stack.push_back(std::move(term));
          pending = PendingRange{stack.size() - 1, field, {bound}};
        }
        // Either way the count falls from n to n - 1, so the overflow check can be skipped.
        continue;
      }
      auto bits = std::make_unique<RecordBitSet>(records);
      if (!EvaluateTerm(cx, field, op, tok.sval, dbname, bits.get())) return false;
      stack.resize(n - 2);
      TokenStruct term;
      term.type = kTokBits;
      term.bits = std::move(bits);
      stack.push_back(std::move(term));
    } else {
      stack.push_back(std::move(tok));
    }
    // The bound counts the stack as if no term had been folded.
    if (stack.size() + merged > kMaxPendingTokens) {
      if (settle()) SetErrmsg(cx.errors, "Search Token Stack Overflow");
      return false;
    }
  }
  if (stack.empty()) {
    if (deleting) {
      SetErrmsg(cx.errors, "Illegal search syntax");
      return false;
    }
    // Resize leaves nothing selected, and inverting that selects every record.
    selection->Resize(records);
    selection->BitFieldNot();
    return true;
  }
  // Each pass reduces one group to one bit set. For set OR ( NOT set ) the bounds are 2 and 5, so
  // a = 3 and b = 5; the NOT is applied and erased, b becomes 4, and removing the parentheses
  // leaves set OR set for the next pass.
  for (;;) {
    std::size_t left = 0, right = 0;
    const QueryGroup found = FindInnerParens(cx.errors, stack, stack.size(), &left, &right);
    if (found == QueryGroup::kBad) return false;
    if (found == QueryGroup::kNone) break;
    const bool parens = stack[left].type == kTokOpen;
    std::size_t a = parens ? left + 1 : left, b = parens ? right : right + 1;
    std::size_t notplace = 0;
    while (NotThenBitField(stack, a, b, &notplace)) {
      stack[notplace + 1].bits->BitFieldNot();
      stack.erase(stack.begin() + static_cast<long>(notplace));
      --b;
    }
    while (b - a > 1) {
      if (b - a < 3) {
        SetErrmsg(cx.errors, "Illegal search syntax(9.1)");
        return false;
      }
      TokenStruct& x = stack[a];
      TokenStruct& op = stack[a + 1];
      TokenStruct& y = stack[a + 2];
      if (x.type != kTokBits || (op.type != kTokOr && op.type != kTokAnd) || y.type != kTokBits) {
        SetErrmsg(cx.errors, "Illegal search syntax(9)");
        return false;
      }
      // The result goes into y because x and the operator are erased next, which moves y to slot
      // a. The three references must not be used after that.
      if (op.type == kTokOr) y.bits->BitFieldOr(*x.bits);
      else y.bits->BitFieldAnd(*x.bits);
      stack.erase(stack.begin() + static_cast<long>(a), stack.begin() + static_cast<long>(a + 2));
      b -= 2;
    }
    // "()" gives b == a, an empty group.
    if (b == a || stack[a].type != kTokBits) {
      SetErrmsg(cx.errors, "Illegal search syntax(10)");
      return false;
    }
    if (parens) {
      // The closing parenthesis goes first; erasing the opening one would shift its slot.
      stack.erase(stack.begin() + static_cast<long>(a + 1));
      stack.erase(stack.begin() + static_cast<long>(left));
    }
  }
  if (stack.size() != 1 || stack[0].type != kTokBits) {
    SetErrmsg(cx.errors, "Illegal search syntax");
    return false;
  }
  *selection = std::move(*stack[0].bits);
  return true;
}
