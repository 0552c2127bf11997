/*
 * Maintains the linked stack of control-flow frames, innermost first, that decides which code
 * executes. PushParseStruct links a new or recycled frame that inherits its execute state from the
 * frame outside; PopParseStruct releases values the frame held and resets it for reuse. ExitYacc
 * turns execution off through the whole stack but leaves the frames in place. The remaining
 * functions word the errors for unbalanced or misplaced blocks, collect function bodies into a
 * frame and check FOR operands.
 */
#include "language/parse_frames.h"

#include <cassert>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "language/error_notes.h"
#include "language/parse_state.h"
#include "library/comparisons.h"
#include "library/predicates.h"

namespace {

constexpr std::size_t kBodyStep = 5000;

// Gives a value back by the call that matches how it was held, then nulls the caller's pointer so
// that a second release does nothing.
void Release(Data*& data, bool temporary) {
  if (!data) return;
  if (temporary) DataUnsetTempPointer(data);
  else DataFreeIfNecessary(data);
  data = nullptr;
}

}  // namespace

Parse::~Parse() {
  // The head moves on before the delete because the link is read from the frame itself.
  while (ParseStruct* frame = parsestruct) {
    parsestruct = frame->next;
    delete frame;
  }
}

void PushParseStruct(Parse& parse, short newtype) {
  assert(newtype != FRAME_ELIF && newtype != FRAME_ELSE && newtype != FRAME_INDIRECTCALL);  // names, never frames
  ParseStruct* frame;
  // Frames are recycled: a loop body pushes and pops its IF frames on every pass.
  if (parse.spare_frames.empty()) {
    frame = new ParseStruct();
  } else {
    // A recycled frame carries the defaults PopParseStruct restored. Fields not set below rely on
    // that, so a new ParseStruct field needs its reset there too.
    frame = parse.spare_frames.back().release();
    parse.spare_frames.pop_back();
  }
  ParseStruct* outer = parse.parsestruct;
  frame->type = newtype;
  frame->next = outer;
  // The first frame is its own bottom; later ones copy the pointer.
  frame->bottom = outer ? outer->bottom : frame;
  if (outer) {
    frame->whichfunctionname = outer->whichfunctionname;
    frame->parentexecuteflag = outer->executeflag;
  } else {
    frame->whichfunctionname.clear();
    frame->parentexecuteflag = true;
  }
  frame->executeflag = frame->parentexecuteflag;
  frame->openedat = parse.block_error_context.Point();
  frame->expanddepth = (outer ? outer->expanddepth : 0) + (newtype == FRAME_EXPAND ? 1 : 0);
  parse.parsestruct = frame;
  // The frame is already linked, so it stays reachable from ~Parse when this error ends the block.
  // Depth 150 passes, 151 fails.
  if (frame->expanddepth > kMaxExpandDepth) ParseErrorString(Fmt("EXPAND nested more than %d deep", kMaxExpandDepth));
}

void PopParseStruct(Parse& parse) {
  ParseStruct* frame = parse.parsestruct;
  if (!frame) ParseErrorString("Unecessary Pop Parse Struct");
  parse.parsestruct = frame->next;
  Release(frame->equalbuffer, false);
  Release(frame->step, false);
  Release(frame->columnindex, false);
  Release(frame->rowindex, false);
  Release(frame->counter, true);
  Release(frame->paramlist, true);
  Release(frame->arglist, true);
  // Reset for reuse; the strings keep their capacity.
  frame->type = FRAME_BASE;
  // The fields bottom, openedat and expanddepth are left alone because every push sets them.
  frame->parentexecuteflag = true;
  frame->executeflag = true;
  frame->elseflag = false;
  frame->doflag = false;
  frame->continueflag = false;
  frame->functiondefineflag = false;
  frame->eqassignflag = false;
  frame->readbufferframe = nullptr;
  frame->ownstext = false;
  frame->readbuffer.clear();
  frame->sourcefile.clear();
  frame->tokens.reset();
  frame->indexbuffer.clear();
  frame->hasindex = false;
  frame->stepdown = false;
  frame->startcharno = 0;
  frame->endcharno = 0;
  frame->functionname.clear();
  // Cleared without a release, so a caller that needs the return value must take it before the
  // pop.
  frame->functionreturnstruct = nullptr;
  frame->next = nullptr;
  frame->whichfunctionname.clear();
  frame->assigntarget = nullptr;
  frame->lastname = nullptr;
  frame->lastnameend = -1;
  // The cap bounds the memory that one deeply nested block leaves behind.
  if (parse.spare_frames.size() < 64) parse.spare_frames.emplace_back(frame);
  else delete frame;
}

const char* ParseFirstName(int type) {
  switch (type) {
    case FRAME_BASE: return "BASE";
    case FRAME_WHILE: return "WHILE";
    case FRAME_IF: return "IF";
    case FRAME_EXPAND: return "EXPAND";
    case FRAME_ELIF: return "IF";
    case FRAME_ELSE: return "IF";
    case FRAME_SWITCH: return "SWITCH";
    case FRAME_CASE: return "CASE";
    case FRAME_FOR: return "FOR";
    case FRAME_FUNCTION: return "FUNCTION";
    case FRAME_FUNCTIONCALL: return "FUNCTION CALL";
    case FRAME_INDIRECTCALL: return "INDIRECT FUNCTION CALL";
    default: return "UNKNOWN-ParseFirstName";
  }
}

const char* ParseLastName(int type) {
  switch (type) {
    case FRAME_BASE: return "BASE";
    case FRAME_WHILE: return "/WHILE";
    case FRAME_IF: return "/IF";
    case FRAME_EXPAND: return "/EXPAND";
    case FRAME_ELIF: return "ELIF";
    case FRAME_ELSE: return "ELSE";
    case FRAME_SWITCH: return "/SWITCH";
    case FRAME_CASE: return "/CASE";
    case FRAME_FOR: return "/FOR";
    case FRAME_FUNCTION: return "/FUNCTION";
    case FRAME_FUNCTIONCALL: return "/INTERNALENDFUNCTION";
    case FRAME_INDIRECTCALL: return "INDIRECT FUNCTION CALL";
    default: return "UNKNOWN-ParseLastName";
  }
}

void ExitYacc(Parse& parse) {
  // Inside code that is already being skipped, this changes nothing.
  if (!parse.parsestruct || !parse.parsestruct->executeflag) return;
  // Clearing only the innermost frame would let execution resume after its pop. Frames pushed
  // later inherit false from these.
  for (ParseStruct* frame = parse.parsestruct; frame; frame = frame->next) {
    frame->executeflag = false;
    frame->parentexecuteflag = false;
  }
}

std::string ParseMissingEndError(const ParseStruct* frame) { return Fmt("  Missing %s ", ParseLastName(frame->type)); }

// The two name tables turn one errortype into closer and opener: a stray ELSE in a WHILE frame
// gives "ELSE without IF inside WHILE".
std::string ParseMissingStartError(const ParseStruct* frame, short errortype) {
  return Fmt(" %s without %s inside %s ", ParseLastName(errortype), ParseFirstName(errortype),
             ParseFirstName(frame->type));
}

void ParseEndError(const ParseStruct* frame, short errortype) {
  std::string message = ParseMissingStartError(frame, errortype);
  if (message.size() > 499) message.resize(499);
  exit_message(message, StructureErrorNote());
}

void ParseErrorString(std::string_view message) { exit_message(message, StructureErrorNote()); }

int BreakType(int type) { return type == FRAME_SWITCH || type == FRAME_WHILE || type == FRAME_FOR ? 1 : 0; }

void ParseBreakError(const char* word) { exit_message(Fmt("%s not in SWITCH, WHILE, or FOR", word)); }

int ReturnType(int type) { return type == FRAME_FUNCTIONCALL ? 1 : 0; }

void ParseReturnError(const char* word) { exit_message(Fmt("%s not in Function", word)); }

// Appends one token to the body collected in the innermost frame, which must exist. The closing
// /FUNCTION is left out, in any letter case.
void ParseStructFunctionAdd(Parse& parse, std::string_view addstring) {
  ParseStruct* frame = parse.parsestruct;
  if (EqualsIgnoreCase(addstring, "/FUNCTION")) return;
  std::string& body = frame->readbuffer;
  if (body.capacity() < kBodyStep) body.reserve(kBodyStep);
  std::size_t need = body.size() + addstring.size() + 1;
  // Rounds up to whole steps so that long bodies reallocate rarely: with a capacity of 5000, a
  // need of 5001 reserves 10000.
  if (need > body.capacity()) body.reserve(((need + kBodyStep - 1) / kBodyStep) * kBodyStep);
  body.append(addstring);
  // The blank keeps neighbouring tokens apart when the body is scanned again; the need above
  // counts it.
  body += ' ';
}

namespace {

// Consumes the result: the comparison must come before the release.
bool IsTrueResult(Data* result) {
  bool ok = result->first() == "TRUE";
  DataFreeIfNecessary(result);
  return ok;
}

}  // namespace

void CheckIndex(Data* index) {
  if (!IsTrueResult(IsInt(index))) exit_message("The FOR statement indicies must be an integer");
  Data* zero = DataCreateString("0");
  // Zero itself is rejected. The temporary is released before the error exit, which does not
  // return.
  bool positive = IsTrueResult(GreatrTh(index, zero));
  DataFreeIfNecessary(zero);
  if (!positive) exit_message("The FOR statement indicies must be Greater Than 0");
}

// Operands are tested in order, so the first bad one picks the message. No sign or range is
// checked here.
void CheckForNumbers(Data* start, Data* end, Data* step) {
  if (!IsTrueResult(IsNumber(start))) exit_message("The FOR statement can only be initialized to a number");
  if (!IsTrueResult(IsNumber(end))) exit_message("The FOR statement can only end at a number");
  if (!IsTrueResult(IsNumber(step))) exit_message("The FOR statement STEP must use a number");
}

// The starting frame counts too; null means that no frame owns text.
ParseStruct* TextOwner(ParseStruct* frame) {
  for (; frame; frame = frame->next)
    if (frame->ownstext) return frame;
  return nullptr;
}

ParseStruct* BottomFrame(const Parse& parse) { return parse.parsestruct ? parse.parsestruct->bottom : nullptr; }
