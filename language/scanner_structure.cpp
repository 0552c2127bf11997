#include "language/scanner_structure.h"

#include "core/errors.h"
#include "core/variables.h"
#include "language/parse_frames.h"
#include "language/run.h"
#include "language/scanner.h"
#include "grammar.tab.hpp"

namespace {

inline int IfExecuting(int token) { return parsestruct->executeflag ? token : -1; }

void CheckFrame(int type, short errortype) {
  if (parsestruct->type != type) ParseEndError(parsestruct, errortype);
}

void CheckDo(const char* message) {
  if (!parsestruct->doflag) ParseErrorString(message);
}

void OpenLoop(int type, int start) {
  if (usesameloopflag) {
    usesameloopflag = 0;  // a repeat pass re-enters the loop's own frame
    return;
  }
  PushParseStruct(static_cast<short>(type));
  PushLexBufferStruct();
  parsestruct->startcharno = start;
  parsestruct->readbufferframe = TextOwner(parsestruct->next);
  if (!parsestruct->readbufferframe) ParseErrorString("No Availible Parse Frame");
}

int CloseLoop(int token, int start, int n) {
  ParseStruct* frame = parsestruct;
  if (frame->continueflag) {
    frame->continueflag = 0;
    frame->executeflag = 1;
  }
  LexBufferStruct& record = bufferstate.back();
  if (frame->executeflag) {
    if (record.firsttime) {
      record.firsttime = 0;
      ScanBuffer saved = yy_current_buffer;
      saved.pos = charno;
      record.firststate = saved;
      frame->endcharno = start + n;
    }
    usesameloopflag = 1;
    yy_scan_span(frame->readbufferframe, frame->startcharno, frame->endcharno);
    return token;
  }
  usesameloopflag = 0;
  if (!record.firsttime) ReturnToSavedBuffer();
  PopLexBufferStruct();
  PopParseStruct();
  return IfExecuting(token);
}

void Break() {
  ParseStruct* frame = parsestruct;
  while (frame && !BreakType(frame->type)) frame = frame->next;
  if (!frame) ParseBreakError("BREAK");
  for (ParseStruct* f = parsestruct;; f = f->next) {
    f->executeflag = 0;
    f->parentexecuteflag = 0;
    if (f == frame) break;
  }
}

void BreakAll() {
  countflag = 0;
  for (ParseStruct* f = parsestruct; f && f->type != FRAME_BASE; f = f->next)
    if (BreakType(f->type)) countflag = 1;
  if (!countflag) ParseBreakError("BREAKALL");
  for (ParseStruct* f = parsestruct; f && f->type != FRAME_BASE; f = f->next) {
    f->executeflag = 0;
    f->parentexecuteflag = 0;
  }
}

void Continue() {
  ParseStruct* frame = parsestruct;
  while (frame && !BreakType(frame->type)) frame = frame->next;
  if (!frame) ParseBreakError("CONTINUE");
  for (ParseStruct* f = parsestruct;; f = f->next) {
    f->executeflag = 0;
    if (f == frame) break;
  }
  frame->continueflag = 1;
}

}  // namespace

bool IsStructuralKeyword(int token) {
  switch (token) {
    case KW_IF: case KW_ELIF: case KW_ELSE: case KW_DO: case KW_END_IF:
    case KW_SWITCH: case KW_END_SWITCH: case KW_CASE: case KW_END_CASE:
    case KW_WHILE: case KW_END_WHILE: case KW_FOR: case KW_END_FOR:
    case KW_BREAK: case KW_BREAKALL: case KW_CONTINUE: case KW_EXIT:
    case KW_EXPAND: case KW_END_EXPAND: case KW_FUNCTION: case KW_END_FUNCTION:
    case KW_INTERNALENDFUNCTION: case KW_INTERNALCLEANUPFUNCTION: case KW_END_INTERNALEXPANDEND:
      return true;
    default:
      return false;
  }
}

int StructuralKeyword(int token, int start, int len) {
  ParseStruct* frame = parsestruct;
  if (InFunctionDefinep()) {
    switch (token) {
      case KW_FUNCTION:
        ParseErrorString("Cannot Define a Function within a Function");
      case KW_END_FUNCTION: case KW_INTERNALENDFUNCTION: case KW_INTERNALCLEANUPFUNCTION: case KW_END_INTERNALEXPANDEND:
        break;
      default:
        ParseStructFunctionAdd(yytext());
        return FUNCTIONTEXT;
    }
  }
  switch (token) {
    case KW_IF:
      PushParseStruct(FRAME_IF);
      eqassignflag = 0;
      parsestruct->doflag = 0;
      parsestruct->elseflag = 0;
      return IfExecuting(token);
    case KW_ELIF:
      CheckFrame(FRAME_IF, FRAME_ELIF);
      if (frame->elseflag) ParseErrorString("ELIF after ELSE in IF");
      eqassignflag = 0;
      frame->doflag = 0;
      if (frame->parentexecuteflag) frame->executeflag = 1;
      return IfExecuting(token);
    case KW_ELSE:
      CheckFrame(FRAME_IF, FRAME_ELSE);
      if (frame->elseflag) ParseErrorString("Too Many ELSEs in IF");
      frame->elseflag = 1;
      if (frame->parentexecuteflag) {
        if (!frame->continueflag) {
          frame->continueflag = 1;
          frame->executeflag = 1;
        } else {
          frame->executeflag = 0;
        }
      }
      return IfExecuting(token);
    case KW_DO: {
      bool then = yytext()[0] == 'T' || yytext()[0] == 't';
      if (frame->doflag) ParseErrorString(then ? "Unmatched Then" : "Unmatched DO");
      frame->doflag = 1;
      eqassignflag = 1;
      return IfExecuting(token);
    }
    case KW_END_IF:
      CheckFrame(FRAME_IF, FRAME_IF);
      CheckDo("No DO or THEN for IF statement");
      PopParseStruct();
      return IfExecuting(token);
    case KW_SWITCH:
      PushParseStruct(FRAME_SWITCH);
      eqassignflag = 0;
      parsestruct->doflag = 0;
      return IfExecuting(token);
    case KW_END_SWITCH:
      CheckFrame(FRAME_SWITCH, FRAME_SWITCH);
      CheckDo("No DO or THEN for SWITCH statement");
      PopParseStruct();
      return IfExecuting(token);
    case KW_CASE:
      if (frame->type != FRAME_SWITCH) ParseErrorString("CASE statement outside of SWITCH");
      PushParseStruct(FRAME_CASE);
      eqassignflag = 0;
      parsestruct->doflag = 0;
      return IfExecuting(token);
    case KW_END_CASE:
      CheckFrame(FRAME_CASE, FRAME_CASE);
      CheckDo("No DO or THEN for CASE statement");
      PopParseStruct();
      return IfExecuting(token);
    case KW_WHILE:
      eqassignflag = 0;
      OpenLoop(FRAME_WHILE, start);
      parsestruct->doflag = 0;
      return IfExecuting(token);
    case KW_END_WHILE:
      CheckFrame(FRAME_WHILE, FRAME_WHILE);
      CheckDo("No DO or THEN for WHILE statement");
      return CloseLoop(token, start, len);
    case KW_FOR:
      OpenLoop(FRAME_FOR, start);
      parsestruct->doflag = 0;
      return IfExecuting(token);
    case KW_END_FOR:
      CheckFrame(FRAME_FOR, FRAME_FOR);
      CheckDo("No DO or THEN for FOR statement");
      return CloseLoop(token, start, len);
    case KW_BREAK:
      if (frame->executeflag) Break();
      return IfExecuting(token);
    case KW_BREAKALL:
      if (frame->executeflag) BreakAll();
      return IfExecuting(token);
    case KW_CONTINUE:
      if (frame->executeflag) Continue();
      return IfExecuting(token);
    case KW_EXIT:
      ExitYacc();
      return IfExecuting(token);
    case KW_EXPAND:
      if (frame->executeflag) {
        PushParseStruct(FRAME_EXPAND);
        PushLexBufferStruct();
        parsestruct->startcharno = 0;
      }
      return IfExecuting(token);
    case KW_END_EXPAND:
      if (frame->executeflag) {
        CheckFrame(FRAME_EXPAND, FRAME_EXPAND);
        ScanBuffer saved = yy_current_buffer;
        saved.pos = charno;
        bufferstate.back().firststate = saved;
        frame->endcharno = charno;
      }
      return IfExecuting(token);
    case KW_END_INTERNALEXPANDEND:
      if (frame->type != FRAME_EXPAND) ParseErrorString("Error Unknown Input /INTERNALEXPANDEND");
      ReturnToSavedBuffer();
      charno = frame->endcharno;
      PopLexBufferStruct();
      PopParseStruct();
      return -1;
    case KW_FUNCTION:
      if (frame->executeflag) {
        PushParseStruct(FRAME_FUNCTION);
        parsestruct->startcharno = 0;
        parsestruct->doflag = 0;
      }
      return IfExecuting(token);
    case KW_END_FUNCTION:
      if (frame->executeflag) ParseStructFunctionEnd();
      return IfExecuting(token);
    case KW_INTERNALENDFUNCTION:
      return token;
    case KW_INTERNALCLEANUPFUNCTION:
      CheckFrame(FRAME_FUNCTIONCALL, FRAME_FUNCTIONCALL);
      eqassignflag = static_cast<short>(frame->eqassignflag);
      PopVariableTable(CurrentRun().vars);
      ReturnToSavedBuffer();
      charno = frame->endcharno;
      PopLexBufferStruct();
      PopParseStruct();
      return token;
    default:
      return IfExecuting(token);
  }
}
