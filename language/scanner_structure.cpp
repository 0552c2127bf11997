/*
 * Turns structural keywords into changes on the stack of parse frames while the text is being
 * scanned, so blocks stay matched even where nothing executes. StructuralKeyword picks the action
 * by token, and the top frame's executeflag usually decides whether the grammar gets the token or
 * -1. Loops repeat by scanning their own text again: OpenLoop notes where the opening keyword
 * starts, and CloseLoop sends the scanner back there until executeflag is off. Break, BreakAll and
 * Continue only change flags; the frames are popped later, when their end keywords are scanned.
 */
#include "language/scanner_structure.h"

#include "core/errors.h"
#include "core/variables.h"
#include "grammar.tab.hpp"
#include "language/parse_frames.h"
#include "language/parse_state.h"
#include "language/scanner.h"

namespace {

inline int IfExecuting(const Parse& parse, int token) { return parse.parsestruct->executeflag ? token : -1; }

// The top frame must be of the given type; errortype only goes into the error, so ELIF tests for
// FRAME_IF but reports FRAME_ELIF.
void CheckFrame(const Parse& parse, int type, short errortype) {
  if (parse.parsestruct->type != type) ParseEndError(parse.parsestruct, errortype);
}

void CheckDo(const Parse& parse, const char* message) {
  if (!parse.parsestruct->doflag) ParseErrorString(message);
}

// Takes the position of the opening keyword itself, because a repeat pass scans that keyword
// again. CloseLoop sets usesameloopflag before such a pass, and the early return then keeps a
// second frame and return record from being stacked.
void OpenLoop(Parse& parse, int type, int start) {
  if (parse.usesameloopflag) {
    parse.usesameloopflag = false;  // a repeat pass re-enters the loop's own frame
    return;
  }
  PushParseStruct(parse, static_cast<short>(type));
  PushLexBufferStruct(parse);
  parse.parsestruct->startcharno = start;
  parse.parsestruct->readbufferframe = TextOwner(parse.parsestruct->next);
  if (!parse.parsestruct->readbufferframe) ParseErrorString("No Availible Parse Frame");
}

int CloseLoop(Parse& parse, int token, int start, int n) {
  ParseStruct* frame = parse.parsestruct;
  // A CONTINUE switched execution off for the rest of this pass; switching it on again here makes
  // the loop repeat instead of end.
  if (frame->continueflag) {
    frame->continueflag = false;
    frame->executeflag = true;
  }
  LexBufferStruct& record = parse.bufferstate.back();
  if (frame->executeflag) {
    // Only the first pass ends in the surrounding text, so the way out is saved then; later passes
    // run in the rescanned span. The span includes the end keyword: with a loop starting at 100
    // and an 8-character end keyword at 180, endcharno is 188, and each repeat covers [100, 188)
    // and meets the end keyword again.
    if (record.firsttime) {
      record.firsttime = false;
      ScanBuffer saved = parse.yy_current_buffer;
      saved.pos = parse.charno;
      record.firststate = saved;
      frame->endcharno = start + n;
    }
    parse.usesameloopflag = true;
    yy_scan_span(parse, frame->readbufferframe, frame->startcharno, frame->endcharno);
    return token;
  }
  parse.usesameloopflag = false;
  // With firsttime still set the loop never repeated, so the scanner already stands behind the end
  // keyword in the right buffer. Otherwise the return must come before the pop, as it reads the
  // top record.
  if (!record.firsttime) ReturnToSavedBuffer(parse);
  PopLexBufferStruct(parse);
  PopParseStruct(parse);
  // The loop's frame is gone, so the enclosing frame's flag decides whether the grammar sees the
  // token.
  return IfExecuting(parse, token);
}

void Break(Parse& parse) {
  ParseStruct* frame = parse.parsestruct;
  while (frame && !BreakType(frame->type)) frame = frame->next;
  if (!frame) ParseBreakError("BREAK");
  for (ParseStruct* f = parse.parsestruct;; f = f->next) {
    f->executeflag = false;
    // Keeps a later ELIF or ELSE of an IF being left from switching execution on again.
    f->parentexecuteflag = false;
    if (f == frame) break;
  }
}

// Stops each frame above the base, including blocks around the outermost loop: with an IF holding
// a WHILE, the rest of that IF is skipped too. The first walk only checks that there is something
// to break out of, with countflag as its result.
void BreakAll(Parse& parse) {
  parse.countflag = false;
  for (ParseStruct* f = parse.parsestruct; f && f->type != FRAME_BASE; f = f->next)
    if (BreakType(f->type)) parse.countflag = true;
  if (!parse.countflag) ParseBreakError("BREAKALL");
  for (ParseStruct* f = parse.parsestruct; f && f->type != FRAME_BASE; f = f->next) {
    f->executeflag = false;
    f->parentexecuteflag = false;
  }
}

// Silences the frames up to the nearest one BreakType accepts, but leaves parentexecuteflag alone
// and marks that frame, so that CloseLoop can start the next pass.
void Continue(Parse& parse) {
  ParseStruct* frame = parse.parsestruct;
  while (frame && !BreakType(frame->type)) frame = frame->next;
  if (!frame) ParseBreakError("CONTINUE");
  for (ParseStruct* f = parse.parsestruct;; f = f->next) {
    f->executeflag = false;
    if (f == frame) break;
  }
  frame->continueflag = true;
}

}  // namespace

bool IsStructuralKeyword(int token) {
  switch (token) {
    case KW_IF:
    case KW_ELIF:
    case KW_ELSE:
    case KW_DO:
    case KW_END_IF:
    case KW_SWITCH:
    case KW_END_SWITCH:
    case KW_CASE:
    case KW_END_CASE:
    case KW_WHILE:
    case KW_END_WHILE:
    case KW_FOR:
    case KW_END_FOR:
    case KW_BREAK:
    case KW_BREAKALL:
    case KW_CONTINUE:
    case KW_EXIT:
    case KW_EXPAND:
    case KW_END_EXPAND:
    case KW_FUNCTION:
    case KW_END_FUNCTION:
    case KW_INTERNALENDFUNCTION:
    case KW_INTERNALCLEANUPFUNCTION:
    case KW_END_INTERNALEXPANDEND: return true;
    default: return false;
  }
}

// Here frame is the top frame before the keyword acts; after a push the new one is
// parse.parsestruct, which is why opening keywords set their flags through that.
int StructuralKeyword(Parse& parse, Variables& vars, int token, int start, int len) {
  ParseStruct* frame = parse.parsestruct;
  // Inside a definition the structural keywords are collected as body text and get no frames; only
  // the definition's end and the internal markers go on to the switch below.
  if (InFunctionDefinep(parse.parsestruct)) {
    switch (token) {
      case KW_FUNCTION: ParseErrorString("Cannot Define a Function within a Function");
      case KW_END_FUNCTION:
      case KW_INTERNALENDFUNCTION:
      case KW_INTERNALCLEANUPFUNCTION:
      case KW_END_INTERNALEXPANDEND: break;
      default: ParseStructFunctionAdd(parse, yytext(parse)); return FUNCTIONTEXT;
    }
  }
  switch (token) {
    case KW_IF:
      PushParseStruct(parse, FRAME_IF);
      parse.eqassignflag = false;
      parse.parsestruct->doflag = false;
      parse.parsestruct->elseflag = false;
      return IfExecuting(parse, token);
    case KW_ELIF:
      CheckFrame(parse, FRAME_IF, FRAME_ELIF);
      if (frame->elseflag) ParseErrorString("ELIF after ELSE in IF");
      parse.eqassignflag = false;
      frame->doflag = false;
      // Execution comes back on whatever the earlier branches did, so that the grammar receives
      // the ELIF; code in a block that does not run stays off.
      if (frame->parentexecuteflag) frame->executeflag = true;
      return IfExecuting(parse, token);
    case KW_ELSE:
      CheckFrame(parse, FRAME_IF, FRAME_ELSE);
      if (frame->elseflag) ParseErrorString("Too Many ELSEs in IF");
      frame->elseflag = true;
      if (frame->parentexecuteflag) {
        // An ELSE runs only if continueflag is still unset in this IF frame. In a loop frame the
        // same field means a pending CONTINUE.
        if (!frame->continueflag) {
          frame->continueflag = true;
          frame->executeflag = true;
        } else {
          frame->executeflag = false;
        }
      }
      return IfExecuting(parse, token);
    case KW_DO:
      if (frame->doflag) {
        // DO and THEN share one token, so the first letter of the matched text picks the message.
        bool then = yytext(parse)[0] == 'T' || yytext(parse)[0] == 't';
        ParseErrorString(then ? "Unmatched Then" : "Unmatched DO");
      }
      frame->doflag = true;
      parse.eqassignflag = true;
      return IfExecuting(parse, token);
    case KW_END_IF:
      CheckFrame(parse, FRAME_IF, FRAME_IF);
      CheckDo(parse, "No DO or THEN for IF statement");
      // Popped before the flag is tested, so an IF whose last branch was skipped still yields its
      // end token when the code around it executes.
      PopParseStruct(parse);
      return IfExecuting(parse, token);
    case KW_SWITCH:
      PushParseStruct(parse, FRAME_SWITCH);
      parse.eqassignflag = false;
      parse.parsestruct->doflag = false;
      return IfExecuting(parse, token);
    case KW_END_SWITCH:
      CheckFrame(parse, FRAME_SWITCH, FRAME_SWITCH);
      CheckDo(parse, "No DO or THEN for SWITCH statement");
      PopParseStruct(parse);
      return IfExecuting(parse, token);
    case KW_CASE:
      if (frame->type != FRAME_SWITCH) ParseErrorString("CASE statement outside of SWITCH");
      PushParseStruct(parse, FRAME_CASE);
      parse.eqassignflag = false;
      parse.parsestruct->doflag = false;
      return IfExecuting(parse, token);
    case KW_END_CASE:
      CheckFrame(parse, FRAME_CASE, FRAME_CASE);
      CheckDo(parse, "No DO or THEN for CASE statement");
      PopParseStruct(parse);
      return IfExecuting(parse, token);
    case KW_WHILE:
      parse.eqassignflag = false;
      OpenLoop(parse, FRAME_WHILE, start);
      parse.parsestruct->doflag = false;
      return IfExecuting(parse, token);
    case KW_END_WHILE:
      CheckFrame(parse, FRAME_WHILE, FRAME_WHILE);
      CheckDo(parse, "No DO or THEN for WHILE statement");
      return CloseLoop(parse, token, start, len);
    case KW_FOR:
      // Unlike WHILE, FOR leaves eqassignflag as it was.
      OpenLoop(parse, FRAME_FOR, start);
      parse.parsestruct->doflag = false;
      return IfExecuting(parse, token);
    case KW_END_FOR:
      CheckFrame(parse, FRAME_FOR, FRAME_FOR);
      CheckDo(parse, "No DO or THEN for FOR statement");
      return CloseLoop(parse, token, start, len);
    case KW_BREAK:
      // The grammar gets -1 either way: Break has just cleared the top frame's flag, or it was
      // already off. BREAKALL and CONTINUE work alike.
      if (frame->executeflag) Break(parse);
      return IfExecuting(parse, token);
    case KW_BREAKALL:
      if (frame->executeflag) BreakAll(parse);
      return IfExecuting(parse, token);
    case KW_CONTINUE:
      if (frame->executeflag) Continue(parse);
      return IfExecuting(parse, token);
    case KW_EXIT: ExitYacc(parse); return IfExecuting(parse, token);
    case KW_EXPAND:
      // Frame and return record are pushed only in executing code, so /EXPAND must test the same
      // flag before it relies on them.
      if (frame->executeflag) {
        PushParseStruct(parse, FRAME_EXPAND);
        PushLexBufferStruct(parse);
        parse.parsestruct->startcharno = 0;
      }
      return IfExecuting(parse, token);
    case KW_END_EXPAND:
      if (frame->executeflag) {
        CheckFrame(parse, FRAME_EXPAND, FRAME_EXPAND);
        // Saves the position behind /EXPAND as the place to resume; the internal end marker below
        // goes back to it.
        ScanBuffer saved = parse.yy_current_buffer;
        saved.pos = parse.charno;
        parse.bufferstate.back().firststate = saved;
        frame->endcharno = parse.charno;
      }
      return IfExecuting(parse, token);
    case KW_END_INTERNALEXPANDEND:
      if (frame->type != FRAME_EXPAND) ParseErrorString("Error Unknown Input /INTERNALEXPANDEND");
      // The record and the frame are both read before they are popped.
      ReturnToSavedBuffer(parse);
      parse.charno = frame->endcharno;
      PopLexBufferStruct(parse);
      PopParseStruct(parse);
      return -1;
    case KW_FUNCTION:
      // Pushed in code that does not run too: the definition's DO and /FUNCTION need a frame of
      // their own there as well.
      PushParseStruct(parse, FRAME_FUNCTION);
      parse.parsestruct->startcharno = 0;
      parse.parsestruct->doflag = false;
      return IfExecuting(parse, token);
    case KW_END_FUNCTION:
      if (frame->executeflag) return token;  // the grammar stores the function and pops its frame
      CheckFrame(parse, FRAME_FUNCTION, FRAME_FUNCTION);
      CheckDo(parse, "No DO or THEN for Function Definition");
      PopParseStruct(parse);
      return -1;
    case KW_INTERNALENDFUNCTION: return token;
    case KW_INTERNALCLEANUPFUNCTION:
      // A body that ends inside a block of its own is missing that block's end.
      if (frame->type != FRAME_FUNCTIONCALL)
        exit_message(ParseMissingEndError(frame), Fmt("in the function %s", frame->whichfunctionname.c_str()));
      // Puts back the value kept in the call's frame, since keywords in the body may have changed
      // it. The token is returned without testing executeflag, so a body that was stopped still
      // reports its end.
      parse.eqassignflag = frame->eqassignflag;
      PopVariableTable(vars);
      ReturnToSavedBuffer(parse);
      parse.charno = frame->endcharno;
      PopLexBufferStruct(parse);
      PopParseStruct(parse);
      return token;
    default: return IfExecuting(parse, token);
  }
}
