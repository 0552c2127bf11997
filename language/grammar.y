/* The page-language grammar. Statements execute when their rule is reduced; the scanner drops
   tokens of frames that do not execute, so skipped code never reaches these rules. The keyword
   tokens and the built-in call-form rules are filled in from language/registry.tbl at build time. */

%code requires {
#include "language/yystype.h"
struct Run;
}

%code top {
#include <cstring>
#include <string>
#include <string_view>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "language/error_notes.h"
#include "language/expression_holds.h"
#include "language/grammar_actions.h"
#include "language/parse_frames.h"
#include "language/registry.h"
#include "language/run.h"
#include "language/scanner.h"
/*@INCLUDES@*/

// The parser's own messages, in the engine's words.
constexpr const char* KarvisParserMessage(const char* text) {
  return text[0] == 's' ? "Syntax error" : (text[0] == 'm' ? "Parser stack overflow" : text);
}
#define YY_(Msgid) KarvisParserMessage(Msgid)
// 150 usable state-stack entries: the 151st push overflows.
#define YYINITDEPTH 151
#define YYMAXDEPTH 151
// The parser's own failures (a full stack) in the engine's words; a stack filled by calls that
// never return names the function.
static void yyerror(Run& run, const char* message) { yyerror(message, DeepCallsNote(run.parse)); }
}

%define api.pure full
%parse-param {Run& run}
%lex-param {Run& run}
%define parse.error custom
%define lr.default-reduction most
// The scanner returns the grammar's own symbol numbers, so no token is translated on the way in.
%define api.token.raw

%union {
  const char* var;
  Data* eee;
  const StrView* strval;
  int intval;
  char charval;
}

%token <var> IDENTIFIER "name"
%token <strval> LITERAL "literal"
%token <var> RELOP "comparison"
%token FUNCTIONTEXT "function text"
%token COMMENT_OPEN "#"
%token COMMENT_CLOSE "/#"
%token ASSIGN "=" OPEN_BRACKET "[" CLOSE_BRACKET "]" COMMA "," OPEN_PAREN "(" CLOSE_PAREN ")"
%token PLUS "+" MINUS "-" TIMES "*" SLASH "/" DOLLAR "$"
/*@TOKENS@*/

%type <eee> expr cond exprlist idxlist bracketidx namelist localslist callbody exprstmt
/* A function header's name lists are the parser's own until the header takes them: one a syntax
   error leaves behind is freed as the parser drops it. */
%destructor { DataFreeIfNecessary($$); } namelist localslist

%left KW_OR
%left KW_AND
%left "+" "-"
%left "*" "/"

/* Resolutions by the default shift: an expression in parentheses inside a condition is
   ( expr ), and a bare expression after SWITCH or CASE is the expr form (the last two twice: in a
   first statement and in a later one). */
%expect 5

%start stmts

%%

/* A statement after the first one is reduced once, as stmts: stmts followed by the statement's
   symbols, not as a stmt and then stmts: every alternative of stmt is copied here at build time. */
stmts: stmt
  | exprstmt                  { DisplayLeadingExpression(run, $1); }
  | error                     { ExitYacc(run.parse); }
/*@STATEMENTS_AFTER_FIRST@*/
  ;

exprstmt: expr ;

stmt: IDENTIFIER "=" expr                          { AssignName(run, $1, $3); }
  | IDENTIFIER "[" expr "]" "=" expr               { AssignCell(run, $1, $3, nullptr, $6); }
  | IDENTIFIER "[" expr "," expr "]" "=" expr      { AssignCell(run, $1, $3, $5, $8); }
  | KW_IF cond KW_DO                               { IfHeader(run.parse, $2); }
  | KW_ELIF cond KW_DO                             { ElifHeader(run.parse, $2); }
  | KW_ELSE
  | KW_END_IF
  | KW_WHILE cond KW_DO                            { WhileHeader(run.parse, $2); }
  | KW_END_WHILE
  | KW_SWITCH cond KW_DO                           { SwitchHeader(run.parse, $2); }
  | KW_SWITCH expr KW_DO                           { SwitchHeader(run.parse, $2); }
  | KW_CASE cond KW_DO                             { CaseHeader(run.parse, $2); }
  | KW_CASE expr KW_DO                             { CaseHeader(run.parse, $2); }
  | KW_CASE KW_MATCHED KW_DO                       { CaseMatched(run.parse, false); }
  | KW_CASE KW_NOT KW_MATCHED KW_DO                { CaseMatched(run.parse, true); }
  | KW_END_CASE
  | KW_END_SWITCH
  /* The fourteen FOR forms. */
  | KW_FOR KW_NAME "=" IDENTIFIER KW_VALUE "=" expr KW_TO expr KW_DO
             { ForValue(run, $4, nullptr, nullptr, $7, $9, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_VALUE "=" expr KW_TO expr KW_STEP "=" expr KW_DO
             { ForValue(run, $4, nullptr, nullptr, $7, $9, $12); }
  | KW_FOR KW_NAME "=" IDENTIFIER "[" expr "]" KW_VALUE "=" expr KW_TO expr KW_DO
             { ForValue(run, $4, $6, nullptr, $10, $12, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER "[" expr "]" KW_VALUE "=" expr KW_TO expr KW_STEP "=" expr KW_DO
             { ForValue(run, $4, $6, nullptr, $10, $12, $15); }
  | KW_FOR KW_NAME "=" IDENTIFIER "[" expr "," expr "]" KW_VALUE "=" expr KW_TO expr KW_DO
             { ForValue(run, $4, $6, $8, $12, $14, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER "[" expr "," expr "]" KW_VALUE "=" expr KW_TO expr KW_STEP "=" expr KW_DO
             { ForValue(run, $4, $6, $8, $12, $14, $17); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_COLNUM "=" IDENTIFIER KW_DO                            { ForCount(run, $4, true, $7, nullptr, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_COLNUM "=" IDENTIFIER "[" expr "]" KW_DO               { ForCount(run, $4, true, $7, $9, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_COLNUM "=" IDENTIFIER "[" expr "," expr "]" KW_DO      { ForCount(run, $4, true, $7, $9, $11); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_COLNAME "=" IDENTIFIER KW_DO                           { ForName(run, $4, true, $7); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_ROWNUM "=" IDENTIFIER KW_DO                            { ForCount(run, $4, false, $7, nullptr, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_ROWNUM "=" IDENTIFIER "[" expr "]" KW_DO               { ForCount(run, $4, false, $7, $9, nullptr); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_ROWNUM "=" IDENTIFIER "[" expr "," expr "]" KW_DO      { ForCount(run, $4, false, $7, $9, $11); }
  | KW_FOR KW_NAME "=" IDENTIFIER KW_ROWNAME "=" IDENTIFIER KW_DO                           { ForName(run, $4, false, $7); }
  | KW_END_FOR
  | KW_BREAK
  | KW_BREAKALL
  | KW_CONTINUE
  | KW_EXIT
  | KW_FUNCTION IDENTIFIER "(" ")" KW_DO                                 { FunctionHeader(run.parse, $2, nullptr, nullptr); }
  | KW_FUNCTION IDENTIFIER "(" namelist ")" KW_DO                        { FunctionHeader(run.parse, $2, $4, nullptr); }
  | KW_FUNCTION IDENTIFIER "(" ")" KW_LOCALS localslist KW_DO            { FunctionHeader(run.parse, $2, nullptr, $6); }
  | KW_FUNCTION IDENTIFIER "(" namelist ")" KW_LOCALS localslist KW_DO   { FunctionHeader(run.parse, $2, $4, $7); }
  | FUNCTIONTEXT
  | KW_END_FUNCTION                                { FunctionEnd(run); }
  | KW_RETURN expr KW_END_RETURN                   { ReturnStatement(run.parse, $2); }
  | KW_GOTO expr                                   { GotoStatement(run, $2); }
  | KW_EXITGOTO expr                               { ExitGotoStatement(run.parse, $2); }
  | "$" IDENTIFIER                                 { DollarName(run, $2); }
  | "$" "(" expr ")"                               { DollarValue(run.parse, $3); }
  | KW_EXPAND expr KW_END_EXPAND                   { ExpandValue(run.parse, $2); }
  | KW_EXPAND KW_FILE "=" expr KW_END_EXPAND       { ExpandFile(run, $4); }
  | KW_DISPLAY expr KW_END_DISPLAY                 { DisplayStatement(run, $2); }
  | KW_DISPLAY KW_FILE "=" expr KW_END_DISPLAY     { DisplayFile(run, $4, nullptr); }
  | KW_DISPLAY KW_FILE "=" expr KW_ROW "=" exprlist KW_END_DISPLAY  { DisplayFile(run, $4, $7); }
  | KW_EXITDISPLAY expr KW_END_EXITDISPLAY         { ExitDisplayStatement(run, $2); }
  | KW_OVERLAY IDENTIFIER                          { OverlayStatement(run.parse); }
  | COMMENT_OPEN
  | COMMENT_CLOSE
  | KW_MAIL expr KW_TO KW_ADDRESS "=" expr KW_END_MAIL                              { MailStatement(run, 1, $2, $6, nullptr); }
  | KW_MAIL expr KW_TO KW_ADDRESS "=" expr KW_SUBJECT "=" expr KW_END_MAIL          { MailStatement(run, 1, $2, $6, $9); }
  | KW_MAIL expr KW_TO KW_SUBJECT "=" expr KW_ADDRESS "=" expr KW_END_MAIL          { MailStatement(run, 1, $2, $9, $6); }
  | KW_MAIL KW_FILE "=" expr KW_TO KW_ADDRESS "=" expr KW_END_MAIL                  { MailStatement(run, 2, $4, $8, nullptr); }
  | KW_MAIL KW_FILE "=" expr KW_TO KW_ADDRESS "=" expr KW_SUBJECT "=" expr KW_END_MAIL  { MailStatement(run, 2, $4, $8, $11); }
  | KW_MAIL KW_FILE "=" expr KW_TO KW_SUBJECT "=" expr KW_ADDRESS "=" expr KW_END_MAIL  { MailStatement(run, 2, $4, $11, $8); }
  | KW_APPEND expr KW_TO IDENTIFIER KW_END_APPEND                                  { AppendValueToName(run, $2, $4); }
  | KW_APPEND expr KW_TO KW_FILE "=" expr KW_END_APPEND                            { CopyValueToFile(run, $2, $6, nullptr, 1); }
  | KW_APPEND expr KW_TO KW_FILE "=" expr KW_TS "=" expr KW_END_APPEND             { CopyValueToFile(run, $2, $6, $9, 1); }
  | KW_APPEND KW_FILE "=" expr KW_TO IDENTIFIER KW_END_APPEND                      { AppendFileToName(run, $4, nullptr, $6); }
  | KW_APPEND KW_FILE "=" expr KW_TS "=" expr KW_TO IDENTIFIER KW_END_APPEND       { AppendFileToName(run, $4, $7, $9); }
  | KW_APPEND KW_FILE "=" expr KW_TO KW_FILE "=" expr KW_END_APPEND                { CopyFileToFile(run, $4, $8, 1); }
  | KW_COPY expr KW_TO IDENTIFIER KW_END_COPY                                      { CopyValueToName(run, $2, $4); }
  | KW_COPY expr KW_TO KW_FILE "=" expr KW_END_COPY                                { CopyValueToFile(run, $2, $6, nullptr, 0); }
  | KW_COPY expr KW_TO KW_FILE "=" expr KW_TS "=" expr KW_END_COPY                 { CopyValueToFile(run, $2, $6, $9, 0); }
  | KW_COPY KW_FILE "=" expr KW_TO IDENTIFIER KW_END_COPY                          { CopyFileToName(run, $4, nullptr, nullptr, $6); }
  | KW_COPY KW_FILE "=" expr KW_TS "=" expr KW_TO IDENTIFIER KW_END_COPY           { CopyFileToName(run, $4, nullptr, $7, $9); }
  | KW_COPY KW_FILE "=" expr KW_ROW "=" exprlist KW_TO IDENTIFIER KW_END_COPY      { CopyFileToName(run, $4, $7, nullptr, $9); }
  | KW_COPY KW_FILE "=" expr KW_ROW "=" exprlist KW_TS "=" expr KW_TO IDENTIFIER KW_END_COPY  { CopyFileToName(run, $4, $7, $10, $12); }
  | KW_COPY KW_FILE "=" expr KW_ROW "=" exprlist KW_TO KW_FILE "=" expr KW_END_COPY  { CopyRowsToFile(run, $4, $7, $11); }
  | KW_COPY KW_FILE "=" expr KW_TO KW_FILE "=" expr KW_END_COPY                    { CopyFileToFile(run, $4, $8, 0); }
  ;


namelist: IDENTIFIER                  { $$ = NameListStart($1); }
  | namelist "," IDENTIFIER           { $$ = NameListAdd($1, $3); }
  ;

localslist: IDENTIFIER                { $$ = NameListStart($1); }
  | localslist "," IDENTIFIER         { $$ = NameListAdd($1, $3); }
  ;

expr: expr "+" expr                   { $$ = ExprResult(run.parse, PlusValue(run.vars, run.parse, $1, $3), {$1, $3}); }
  | expr "-" expr                     { $$ = BinaryOperator(run.parse, Minus, $1, $3); }
  | expr "*" expr                     { $$ = BinaryOperator(run.parse, Mult, $1, $3); }
  | expr "/" expr                     { $$ = BinaryOperator(run.parse, Div, $1, $3); }
  | "(" expr ")"                      { $$ = $2; }
  | IDENTIFIER                        { $$ = NameValue(run, $1); }
  | IDENTIFIER "[" expr "]"           { $$ = CellValue(run, $1, $3, nullptr); }
  | IDENTIFIER "[" expr "," expr "]"  { $$ = CellValue(run, $1, $3, $5); }
  | LITERAL                           { $$ = LiteralValue(*$1); }
  | KW_ARG                            { $$ = NameValue(run, "#arg"); }
  | callbody KW_INTERNALCLEANUPFUNCTION  { $$ = $1; }
  ;

callbody: callhead KW_INTERNALSTARTFUNCTION stmts KW_INTERNALENDFUNCTION  { $$ = CallReturnValue(run.parse); }
  ;

callhead: IDENTIFIER "(" callarglist ")"   { CallHead(run, $1, true); }
  | IDENTIFIER "(" ")"                     { CallHead(run, $1, false); }
  ;

callarglist: expr                     { CallArgStart(run.parse, $1); }
  | callarglist "," expr              { CallArgAdd(run.parse, $3); }
  ;

exprlist: expr                        { $$ = $1; }
  | exprlist "," expr                 { $$ = ExprListAdd(run.parse, $1, $3); }
  ;

idxlist: expr                         { $$ = IdxListStart(run.parse, $1, "text"); }
  | bracketidx                        { $$ = IdxListStart(run.parse, $1, "index"); }
  | idxlist "," expr                  { $$ = IdxListAdd(run.parse, $1, $3, "text"); }
  | idxlist "," bracketidx            { $$ = IdxListAdd(run.parse, $1, $3, "index"); }
  ;

bracketidx: "[" expr "]"              { $$ = $2; }
  ;

cond: cond KW_OR cond                 { $$ = ConditionOperator(run.parse, Or, $1, $3); }
  | cond KW_AND cond                  { $$ = ConditionOperator(run.parse, And, $1, $3); }
  | "(" cond ")"                      { $$ = $2; }
  | expr RELOP expr                   { $$ = Comparison(run.parse, run.errors, $2, $1, $3); }
  | expr                              { $$ = $1; }
  ;

/* The built-in call forms, one rule per keyword and shape. */
/*@CALLFORMS@*/

%%

// What follows the token just read, past blanks, as far as the text is read: whether it is an
// assignment's "=" or an index's "[", and whether it is a call's "(".
struct Following {
  bool assignment = false;
  bool call = false;
  bool after_operand = false;  // an operator, a closing word or bracket: what goes on after a name
};

static Following FollowingToken(const Parse& parse) {
  const ScanBuffer& buffer = parse.yy_current_buffer;
  const std::string* text = buffer.text;
  if (!text || parse.charno < 0) return {};
  std::size_t end = buffer.base ? text->size() : static_cast<std::size_t>(buffer.end);
  std::size_t i = static_cast<std::size_t>(parse.charno);
  while (i < end && IsAsciiSpace(static_cast<unsigned char>((*text)[i]))) ++i;
  if (i >= end) return {};
  char c = (*text)[i];
  bool assignment = c == '[' || (c == '=' && (i + 1 >= end || std::string_view("=|&").find((*text)[i + 1]) == std::string_view::npos));
  bool operand = IsAsciiAlnum(static_cast<unsigned char>(c)) || std::string_view("_@'\"(").find(c) != std::string_view::npos;
  return {assignment, c == '(', !operand};
}

static bool IdentifierExpected(const yypcontext_t* context) {
  yysymbol_kind_t expected[YYNTOKENS];
  int n = yypcontext_expected_tokens(context, expected, YYNTOKENS);
  for (int k = 0; k < n; ++k)
    if (expected[k] == YYSYMBOL_IDENTIFIER) return true;
  return false;
}

// The last word of the code, past blanks; empty when it ends in something else.
static std::string_view LastWord(std::string_view code) {
  std::size_t end = code.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return {};
  std::size_t start = end + 1;
  while (start > 0 && !is_separator(code[start - 1])) --start;
  return code.substr(start, end + 1 - start);
}

// The word a syntax error points at when it may be a keyword written as a name: the word before
// an "=" that could not follow it (ROW = 1); the token met where a name would fit when an
// assignment follows it (NAME = 1), when it is a built-in not called (FOR NAME=row), or when it
// has no call form and what follows it goes on after a name (DISPLAY name /DISPLAY); or a
// built-in that needs its parentheses met without them (y = items + 1), which sets *uncalled.
static std::string_view WordAtError(const Parse& parse, const yypcontext_t* context, std::string_view code, bool* uncalled) {
  *uncalled = false;
  std::string_view word = yytext(parse);
  if (word == "=") {
    if (code.size() < 2) return {};
    return LastWord(code.substr(0, code.size() - 1));
  }
  if (yypcontext_token(context) == YYSYMBOL_YYEOF) word = {};
  if (!word.empty() && IsAsciiAlpha(static_cast<unsigned char>(word[0])) && LookupKeyword(word) && IdentifierExpected(context)) {
    Following next = FollowingToken(parse);
    bool forms = !CallForms(word).empty();
    if (next.assignment || (!next.call && forms) || (!forms && next.after_operand)) return word;
  }
  if (word == "(" || code.size() < word.size()) return {};
  std::string_view before = LastWord(code.substr(0, code.size() - word.size()));
  *uncalled = NeedsParentheses(before);
  return *uncalled ? before : std::string_view();
}

// A syntax error; a keyword written as a name is called one, a built-in called with arguments
// none of its forms takes is shown its forms, a word that misses a structural keyword is named.
static int yyreport_syntax_error(const yypcontext_t* context, Run& run) {
  std::string code = CodeBeforeError(45);
  bool uncalled;
  std::string_view word = WordAtError(run.parse, context, code, &uncalled);
  int keyword = !word.empty() && IsAsciiAlpha(static_cast<unsigned char>(word[0])) ? LookupKeyword(word) : 0;
  std::string note;
  if (keyword) {
    note = std::string(KeywordText(keyword)) + " is a keyword";
    if (uncalled) note += ", called as " + CallForms(word);
  } else {
    std::string call = CodeBeforeError(kCallCodeSize);
    if (yypcontext_token(context) == YYSYMBOL_CLOSE_PAREN && !call.empty() && call.back() == ')') call.pop_back();
    note = CallFormsNote(call);
    if (note.empty()) note = NearMissNote(code);
  }
  yyerror("Syntax error", note);
  return 0;
}
