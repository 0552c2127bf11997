// The scanner: token kinds, texts and positions; dropped tokens; body collection; loop re-scans
// and splices driven the way the grammar drives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "grammar.tab.hpp"
#include "language/block_reader.h"
#include "language/parse_frames.h"
#include "language/run.h"
#include "language/scanner.h"

namespace {

// The value slot the parser would hand the scanner, and the test's run.
YYSTYPE yylval;
// The token's value lands in the file-level yylval and its text in the parse state, so a test has
// to read both before the next call replaces them.
int Lex() { return yylex(&yylval, CurrentRun()); }
Parse& parse() { return CurrentRun().parse; }

// A fatal report ends the process with code 1; its text goes to standard output, which the death
// test matches on standard error.
#define EXPECT_FATAL(statement, message) \
  EXPECT_EXIT(                           \
      {                                  \
        dup2(2, 1);                      \
        statement;                       \
      },                                 \
      ::testing::ExitedWithCode(1), message)

// The kind is shown, not the spelling: a comment opened with # and one opened with COMMENT both
// give "#". Tokens without a case here fall through to KeywordText.
std::string Kind(int token) {
  switch (token) {
    case IDENTIFIER: return "ID";
    case LITERAL: return "LIT";
    case RELOP: return "REL";
    case FUNCTIONTEXT: return "FT";
    case COMMENT_OPEN: return "#";
    case COMMENT_CLOSE: return "/#";
    case ASSIGN: return "=";
    case OPEN_BRACKET: return "[";
    case CLOSE_BRACKET: return "]";
    case COMMA: return ",";
    case OPEN_PAREN: return "(";
    case CLOSE_PAREN: return ")";
    case PLUS: return "+";
    case MINUS: return "-";
    case TIMES: return "*";
    case SLASH: return "/";
    case DOLLAR: return "$";
    default: return KeywordText(token);
  }
}

// One token as "KIND:text@charno" (a LITERAL shows its strval).
std::string Describe(int token) {
  // This token is shown by kind and position alone, without a text.
  if (token == KW_INTERNALCLEANUPFUNCTION) return Kind(token) + "@" + std::to_string(parse().charno);
  // A literal's strval has no quotes while charno counts them, so 'a"b' shows as LIT:a"b@5.
  std::string text = token == LITERAL ? std::string(yylval.strval->ptr, static_cast<std::size_t>(yylval.strval->len))
                                      : std::string(yytext(parse()));
  return Kind(token) + ":" + text + "@" + std::to_string(parse().charno);
}

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunErrors().doing_command_line = true;
    PushVariableTable(CurrentRun().vars);
  }
  // Frees all tables rather than one, which also covers a table the Driver pushed for a call.
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }
  // Scanner input without the block reader: the text is the BASE frame's source as it stands.
  void Raw(const std::string& text) {
    // The page holds nothing but its end mark, so the reader adds no text of its own. BeginBlock
    // has to run first, because the frame that receives the text is the one it sets up.
    page_ = ">>";
    BeginBlock(parse(), RunErrors(), page_);
    parse().parsestruct->readbuffer = text;
  }
  // Scanner input through the block reader.
  void Page(const std::string& text) {
    // The end mark is added here, so callers pass the block's text without it.
    page_ = text + ">>";
    BeginBlock(parse(), RunErrors(), page_);
  }
  // Drains the input up to token 0. Each token is described before the next Lex, as Describe reads
  // state that the next token overwrites.
  std::vector<std::string> All() {
    std::vector<std::string> out;
    for (int t; (t = Lex()) != 0;) out.push_back(Describe(t));
    return out;
  }
  std::string page_;
};

// The two flags are set on the scanner before the scan: executeflag on the frame, eqassign on the
// parse state. With eqassign 1 a lone = is an ASSIGN and "=<" splits into = and <; with 0 it is a
// RELOP and pairs such as "=|" stay whole.
struct Case {
  const char* input;
  int executeflag;
  short eqassign;
  std::vector<std::string> tokens;
};

// The number after @ is the count of characters consumed up to the token's end: in "length Length"
// the words end at 6 and 13. Dropped characters count too, so after "! % ; & " the != ends at 10,
// and the lone quote puts "unclosed" at 9.
TEST_F(ScannerTest, RulesInPriorityOrder) {
  // A keyword needs a word end, so "lengthx" is an identifier, but a closing keyword does not:
  // "/COPYX" gives /COPY and then X. Numbers take the longest valid piece, so "1.2.3" gives 1.2
  // and .3, and "1e" gives 1 and the identifier e.
  const Case cases[] = {
      {"length Length LENGTH lengthx LENGTH1 LENGTH_ LENGTH.X",
       1,
       1,
       {"LENGTH:length@6", "LENGTH:Length@13", "LENGTH:LENGTH@20", "ID:lengthx@28", "ID:LENGTH1@36", "ID:LENGTH_@44",
        "ID:LENGTH.X@53"}},
      {"/COPYX / COPY /copy", 1, 1, {"/COPY:/COPY@5", "ID:X@6", "/:/@8", "COPY:COPY@13", "/COPY:/copy@19"}},
      {"1.2.3 1e5 1.e5 .e5 1e . 12 3E-2",
       1,
       1,
       {"LIT:1.2@3", "LIT:.3@5", "LIT:1e5@9", "LIT:1.e5@14", "LIT:.e5@18", "LIT:1@20", "ID:e@21", "LIT:.@23",
        "LIT:12@26", "LIT:3E-2@31"}},
      {"'a\"b' \"x'y\" 'l1\nl2' ''", 1, 1, {"LIT:a\"b@5", "LIT:x'y@11", "LIT:l1\nl2@19", "LIT:@22"}},
      {"# /# COMMENT /COMMENT /comment COMMENTS #A",
       1,
       1,
       {"#:#@1", "/#:/#@4", "#:COMMENT@12", "/#:/COMMENT@21", "/#:/comment@30", "ID:COMMENTS@39", "ID:#A@42"}},
      {"@x @1 @#y", 1, 1, {"ID:@x@2", "LIT:1@5", "ID:@#y@9"}},
      {"! % ; & != =< == = ( ) * + , - [ ]",
       1,
       1,
       {"REL:!=@10", "=:=@12", "REL:<@13", "=:=@15", "=:=@16", "=:=@18", "(:(@20", "):)@22", "*:*@24", "+:+@26",
        ",:,@28", "-:-@30", "[:[@32", "]:]@34"}},
      {"= ~ ~~ =| =& ~| ~& ~~| ~~& <> <= >= > <",
       1,
       0,
       {"REL:=@1", "REL:~@3", "REL:~~@6", "REL:=|@9", "REL:=&@12", "REL:~|@15", "REL:~&@18", "REL:~~|@22", "REL:~~&@26",
        "REL:<>@29", "REL:<=@32", "REL:>=@35", "REL:>@37", "REL:<@39"}},
      {"$ x $", 1, 1, {"$:$@1", "ID:x@3", "$:$@5"}},
      // In a frame that does not execute only the comment markers come through; charno still counts.
      {"x = 'q' 12 LENGTH ( # /#", 0, 1, {"#:#@21", "/#:/#@24"}},
      {"'unclosed x", 1, 1, {"ID:unclosed@9", "ID:x@11"}},
  };
  // The flags are set after Raw because executeflag belongs to the frame that Raw sets up. The
  // frames are popped at the end of each round so that the next input starts from an empty stack.
  for (const Case& c : cases) {
    Raw(c.input);
    parse().parsestruct->executeflag = c.executeflag;
    parse().eqassignflag = c.eqassign;
    EXPECT_EQ(All(), c.tokens) << "input: " << c.input;
    // Holds only once All has drained the input; it shows that dropped text is counted up to the
    // very end.
    EXPECT_EQ(parse().charno, static_cast<int>(std::string(c.input).size())) << "input: " << c.input;
    while (parse().parsestruct) PopParseStruct(parse());
  }
}

// Positions refer to the text after comments are removed: y ends at 13, since only the two spaces
// around the removed note remain before it. COMMENT opens a comment even in COMMENT_1 and
// X_COMMENT, which leaves X_, but not after a dot: x.COMMENT stays a name, and the /comment behind
// it comes through as a token.
TEST_F(ScannerTest, TheReaderRemovesCommentsAndKeepsQuotesWhole) {
  Page("x = 'a>>b' # note /# y COMMENT z /comment COMMENT_1 w /COMMENT. X_COMMENT q /COMMENT x.COMMENT /comment");
  // BeginBlock reads nothing yet; the text is pulled in by the calls to Lex.
  EXPECT_EQ(parse().parsestruct->readbuffer, "");
  EXPECT_EQ(All(), (std::vector<std::string>{"ID:x@1", "=:=@3", "LIT:a>>b@10", "ID:y@13", "LIT:.@16", "ID:X_@19",
                                             "ID:x.COMMENT@29", "/#:/comment@38"}));
  // Every read is appended to the BASE frame's source text, which loops re-scan.
  EXPECT_EQ(parse().parsestruct->readbuffer, "x = 'a>>b'  y  . X_ x.COMMENT /comment");
}

// Each message quotes the page from the offending mark to its end, including the >> that Page
// added.
TEST_F(ScannerTest, TheReaderStopsOnUnclosedTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"x = 'abc", "'abc>> - missing quotation '"},
      {"x = \"abc", "\"abc>> - missing quotation \""},
      {"x = 1 # abc", "# abc>> - missing /#"},
      {"x = 1 /# abc", "/# abc>> - unmatched end comment"},
      {"x = 1 comment abc", "comment abc>> - missing /COMMENT"},
      {"x = 1 /COMMENT abc", "/COMMENT abc>> - unmatched end comment"},
  };
  // The fatal statement runs in a child process, so the frames Page made are still there in this
  // one and have to be popped before the next case.
  for (const auto& [text, message] : cases) {
    Page(text);
    EXPECT_FATAL(Lex(), message) << text;
    while (parse().parsestruct) PopParseStruct(parse());
  }
  // Page would add the end mark, so this block is begun by hand. The message shows the missing
  // mark in its HTML-escaped form.
  page_ = "x = 1";
  BeginBlock(parse(), RunErrors(), page_);
  EXPECT_FATAL(Lex(), "x = 1 - missing &gt;&gt;");
}

// While a body is collected, its tokens come back as FUNCTIONTEXT and their texts are appended to
// the function frame, each followed by one space: "x=1" becomes "x = 1 ". Literals keep their
// quotes. Comment markers are returned under their own kinds and leave nothing in the body.
TEST_F(ScannerTest, FunctionBodiesCollectEveryTokenButComments) {
  Raw("x=1 IF x DO y='a b' /IF # /# /FUNCTION");
  PushParseStruct(parse(), FRAME_FUNCTION);
  // Both flags go on the frame just pushed; the input stays in the BASE frame below it, apart from
  // the collected text.
  parse().parsestruct->functiondefineflag = 1;
  parse().parsestruct->doflag = 1;
  std::vector<std::string> kinds;
  for (int t; (t = Lex()) != 0 && t != KW_END_FUNCTION;) kinds.push_back(Kind(t));
  EXPECT_EQ(kinds, (std::vector<std::string>{"FT", "FT", "FT", "FT", "FT", "FT", "FT", "FT", "FT", "FT", "#", "/#"}));
  EXPECT_EQ(parse().parsestruct->readbuffer, "x = 1 IF x DO y = 'a b' /IF ");
  EXPECT_EQ(parse().parsestruct->type, FRAME_FUNCTION);  // the IF pushed no frame
}

// The limit is inclusive: 60 characters end the run, while 59 come back whole in yylval.var.
TEST_F(ScannerTest, LongNamesEndTheRun) {
  Raw(std::string(60, 'a'));
  EXPECT_FATAL(Lex(), "Variable Name a+ is too long.  Max Length = 59");
  Raw(std::string(59, 'a'));
  EXPECT_EQ(Lex(), IDENTIFIER);
  EXPECT_EQ(std::string(yylval.var), std::string(59, 'a'));
}

// Drives the scanner as the grammar would: a WHILE header executes for `passes` passes, a
// /EXPAND splices `expansion`, and a name "call" runs a function body.
class Driver {
 public:
  // passes: for each loop in turn, how many passes its header lets through.
  Driver(std::vector<int> passes, std::string expansion, std::string body)
      : passes_(std::move(passes)), expansion_(std::move(expansion)) {
    function_.code = std::move(body);
  }
  // Each token is recorded first and acted on afterwards, before the next Lex, because the action
  // decides what the scanner reads next.
  std::vector<std::string> Run() {
    std::vector<std::string> out;
    for (int t; (t = Lex()) != 0;) {
      out.push_back(Describe(t));
      // The front entry counts down at each DO and is erased by the DO that finds it at 0. With
      // {3} the header is read four times: three passes run, the fourth ends the loop, and the
      // next loop uses the next entry. With no entries left a loop does not run.
      if (t == KW_DO && parse().parsestruct->type == FRAME_WHILE) {
        bool more = !passes_.empty() && passes_.front() > 0;
        if (more) --passes_.front();
        else if (!passes_.empty()) passes_.erase(passes_.begin());
        // With 0 the scanner drops the body's tokens and next returns the loop's /WHILE.
        parse().parsestruct->executeflag = more ? 1 : 0;
      }
      // The splice goes in once /EXPAND has been returned, so the next token comes from the
      // expansion and the block resumes after it.
      if (t == KW_END_EXPAND) yy_inject_bytes(parse(), expansion_);
      if (t == IDENTIFIER && std::string(yylval.var) == "call") {
        // The frame is pushed first because the current eqassignflag is stored in it. The lexer
        // buffer is pushed before the body is injected, which lets scanning resume right after the
        // call's name.
        PushParseStruct(parse(), FRAME_FUNCTIONCALL);
        parse().parsestruct->eqassignflag = parse().eqassignflag;
        PushLexBufferStruct(parse());
        SetLexBufferStruct(parse());
        PushVariableTable(CurrentRun().vars);
        yy_inject_function_bytes(parse(), function_);
      }
    }
    return out;
  }
  // Hands out the record itself, so a test can change the body between two runs of the same
  // Driver.
  Function& function() { return function_; }

 private:
  std::vector<int> passes_;
  std::string expansion_;
  Function function_;
};

TEST_F(ScannerTest, ALoopReplaysItsTextFromItsFrame) {
  Page("i WHILE c DO b /WHILE e");
  // The closing /WHILE shows @2 because charno has already been set back to the loop's start, just
  // after "i ", when the token is described. The repeated WHILE therefore ends at 7 again.
  std::vector<std::string> pass = {"WHILE:WHILE@7", "ID:c@9", "DO:DO@12", "ID:b@14", "/WHILE:/WHILE@2"};
  std::vector<std::string> want = {"ID:i@1"};
  for (int k = 0; k < 3; ++k) want.insert(want.end(), pass.begin(), pass.end());
  // The last pass only reads the header; the body is dropped and the scanner goes on after /WHILE.
  want.insert(want.end(), {"WHILE:WHILE@7", "ID:c@9", "DO:DO@12", "/WHILE:/WHILE@21", "ID:e@23"});
  EXPECT_EQ(Driver({3}, "", "").Run(), want);
  EXPECT_EQ(parse().parsestruct->type, FRAME_BASE);
  EXPECT_TRUE(parse().bufferstate.empty());
}

// Spliced text has its own count, which starts one character in: y ends at 2. The call's body is
// wrapped between start and end keywords with an empty RETURN after it, so INTERNALSTARTFUNCTION,
// 21 letters long, ends at 22. The cleanup token is back at 41, the end of the call's name.
TEST_F(ScannerTest, ALoopAfterAnExpandOrACallReScansTheRightText) {
  Page("EXPAND v /EXPAND WHILE c DO b /WHILE call( ) WHILE d DO /WHILE e");
  std::vector<std::string> want = {"EXPAND:EXPAND@6", "ID:v@8", "/EXPAND:/EXPAND@16", "ID:y@2",
                                   // back in the block after the splice: the loop's offsets are the block's
                                   "WHILE:WHILE@22", "ID:c@24", "DO:DO@27", "ID:b@29", "/WHILE:/WHILE@17",
                                   "WHILE:WHILE@22", "ID:c@24", "DO:DO@27", "/WHILE:/WHILE@36", "ID:call@41",
                                   // the body, then back after the call's name
                                   "INTERNALSTARTFUNCTION:INTERNALSTARTFUNCTION@22", "ID:z@24", "RETURN:RETURN@31",
                                   "LIT:@34", "/RETURN:/RETURN@42", "INTERNALENDFUNCTION:INTERNALENDFUNCTION@62",
                                   "INTERNALCLEANUPFUNCTION@41", "(:(@42", "):)@44", "WHILE:WHILE@50", "ID:d@52",
                                   "DO:DO@55", "/WHILE:/WHILE@45", "WHILE:WHILE@50", "ID:d@52", "DO:DO@55",
                                   "/WHILE:/WHILE@62", "ID:e@64"};
  EXPECT_EQ(Driver({1, 1}, "y", "z").Run(), want);
}

// The loop's start is an offset in the splice, so its /WHILE goes back to 1 and not to a place in
// the block. Both 18s at the end are right: the last /WHILE ends there in the splice, and x ends
// there in the block.
TEST_F(ScannerTest, ALoopInsideSplicedTextReScansTheSplice) {
  Page("EXPAND v /EXPAND x");
  std::vector<std::string> got = Driver({1}, "WHILE c DO /WHILE", "").Run();
  std::vector<std::string> want = {"EXPAND:EXPAND@6", "ID:v@8",   "/EXPAND:/EXPAND@16", "WHILE:WHILE@6",
                                   "ID:c@8",          "DO:DO@11", "/WHILE:/WHILE@1",    "WHILE:WHILE@6",
                                   "ID:c@8",          "DO:DO@11", "/WHILE:/WHILE@18",   "ID:x@18"};
  EXPECT_EQ(got, want);
}

TEST_F(ScannerTest, ACallScansTheBodyItsRecordHoldsNow) {
  // Bodies are kept by record; a record made where a freed one was must not get the old body.
  Driver driver({}, "", "a");
  Page("call");
  std::vector<std::string> first = driver.Run();
  // Same record, new body: the second run must scan the new text and not tokens kept from the
  // first.
  driver.function().code = "b";
  while (parse().parsestruct) PopParseStruct(parse());
  Page("call");
  std::vector<std::string> second = driver.Run();
  ASSERT_EQ(first.size(), second.size());
  // Index 2 is the body's first token, after the call's name and INTERNALSTARTFUNCTION.
  EXPECT_EQ(first[2], "ID:a@24");
  EXPECT_EQ(second[2], "ID:b@24");
}

// The count is exact, so adding or removing a keyword means changing it here. COMMENT is not in
// the table although the scanner knows it, and a text longer than the keywords is simply not
// found.
TEST(Keywords, AreFoundInAnyCaseAndThenSharesDo) {
  EXPECT_EQ(KeywordCount(), 676);
  EXPECT_EQ(LookupKeyword("then"), KW_DO);
  EXPECT_EQ(LookupKeyword("Do"), KW_DO);
  EXPECT_EQ(LookupKeyword("/internalExpandEnd"), KW_END_INTERNALEXPANDEND);
  EXPECT_EQ(LookupKeyword("gifpenroundrect"), KW_GIFPENROUNDRECT);
  EXPECT_EQ(LookupKeyword("IsPassword"), KW_ISPASSWORD);
  EXPECT_EQ(LookupKeyword("COMMENT"), 0);
  EXPECT_EQ(LookupKeyword("IFX"), 0);
  EXPECT_EQ(LookupKeyword(std::string(100, 'A')), 0);
}

// Only the comment itself goes: the spaces on both sides stay, which leaves two between x=1 and
// y=2. An empty input still yields a line break.
TEST(InjectionFilter, KeepsQuotesAndDropsComments) {
  EXPECT_EQ(InjectionFilter(""), "\n");
  EXPECT_EQ(InjectionFilter("x='a#b'"), "x='a#b'");
  EXPECT_EQ(InjectionFilter("x=1 # note /# y=2"), "x=1  y=2");
  EXPECT_EQ(InjectionFilter("COMMENTARY=1"), "COMMENTARY=1");
  EXPECT_EQ(InjectionFilter("x.COMMENT y"), "x.COMMENT y");
  EXPECT_EQ(InjectionFilter("a comment b /Comment c"), "a  c");
}

TEST(InjectionFilter, UnclosedTextsEndTheRun) {
  // These tests do not use the ScannerTest fixture, so the flag its SetUp sets has to be set here.
  RunErrors().doing_command_line = true;
  EXPECT_FATAL(InjectionFilter("x='a"), "Missing ' in Expand");
  EXPECT_FATAL(InjectionFilter("x=\"a"), "Missing \" in Expand");
  EXPECT_FATAL(InjectionFilter("# a"), "Missing /# in Expand");
  EXPECT_FATAL(InjectionFilter("COMMENT a"), "Missing /COMMENT in Expand");
}

}  // namespace
