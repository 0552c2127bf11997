// Parse frames: the stack of control-flow frames that the scanner and the grammar share. The
// innermost frame says whether code executes; loops, splices and function calls live here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Data;
struct Parse;
class TokenCache;

enum FrameType {
  FRAME_BASE = 0,
  FRAME_WHILE = 1,
  FRAME_IF = 2,
  FRAME_EXPAND = 3,
  FRAME_ELIF = 4,  // names an ELIF in messages; never pushed
  FRAME_ELSE = 5,  // names an ELSE in messages; never pushed
  FRAME_SWITCH = 6,
  FRAME_CASE = 7,
  FRAME_FOR = 8,
  FRAME_FUNCTION = 9,
  FRAME_FUNCTIONCALL = 10,
  FRAME_INDIRECTCALL = 11,  // never pushed
};

// EXPAND frames (and $ splices) open inside one another at most this deep: as deep as the
// parser's stack lets calls nest. Each level holds a copy of its text.
constexpr int kMaxExpandDepth = 150;

struct ParseStruct {
  int type = FRAME_BASE;
  bool parentexecuteflag = true;           // the frame outside executes
  bool executeflag = true;                 // code in this frame executes
  bool elseflag = false;                   // IF: its ELSE was met
  bool doflag = false;                     // the header's DO or THEN was met
  bool continueflag = false;               // IF: a branch ran; SWITCH: a CASE matched; loops: CONTINUE
  bool functiondefineflag = false;         // FUNCTION: the body is being collected
  bool eqassignflag = false;               // FUNCTION CALL: the caller's eqassignflag
  ParseStruct* readbufferframe = nullptr;  // WHILE, FOR: the frame whose text the loop re-scans
  bool ownstext = false;                   // readbuffer is scanned source text (BASE, EXPAND, FUNCTION CALL)
  std::string readbuffer;                  // the frame's source text, or the body being collected
  std::string sourcefile;                  // EXPAND FILE=: the file readbuffer came from, as the page named it
  std::shared_ptr<TokenCache> tokens;      // what the scanner found in readbuffer on earlier passes
  Data* equalbuffer = nullptr;             // SWITCH value; FOR end value or count
  std::string indexbuffer;                 // FOR: the loop variable; empty before the first pass
  bool hasindex = false;
  Data* columnindex = nullptr;
  Data* rowindex = nullptr;
  Data* step = nullptr;
  Data* counter = nullptr;
  bool stepdown = false;  // FOR: the step is not above zero
  int startcharno = 0;
  int endcharno = 0;
  std::size_t openedat = 0;       // where in the block's own text the frame was opened
  ParseStruct* bottom = nullptr;  // the block's base frame, so that finding it costs no walk
  std::string functionname;
  Data* paramlist = nullptr;
  Data* arglist = nullptr;
  Data* functionreturnstruct = nullptr;
  ParseStruct* next = nullptr;
  int expanddepth = 0;  // EXPAND frames open here, this one included
  std::string whichfunctionname;
  const char* assigntarget = nullptr;  // the name an assignment in progress writes (pooled)
  const char* lastname = nullptr;      // the last name scanned in this frame, and where it ended
  int lastnameend = -1;
};

// Frames popped and kept for reuse.
using SpareFrames = std::vector<std::unique_ptr<ParseStruct>>;

void PushParseStruct(Parse& parse, short newtype);
void PopParseStruct(Parse& parse);
const char* ParseFirstName(int type);
const char* ParseLastName(int type);
void ExitYacc(Parse& parse);
std::string ParseMissingEndError(const ParseStruct* frame);
std::string ParseMissingStartError(const ParseStruct* frame, short errortype);
[[noreturn]] void ParseEndError(const ParseStruct* frame, short errortype);
[[noreturn]] void ParseErrorString(std::string_view message);
int BreakType(int type);
[[noreturn]] void ParseBreakError(const char* word);
int ReturnType(int type);
[[noreturn]] void ParseReturnError(const char* word);
void ParseStructFunctionAdd(Parse& parse, std::string_view addstring);
// Whether the innermost frame `frame` collects a function body (asked for every token).
inline bool InFunctionDefinep(const ParseStruct* frame) {
  return frame && frame->type == FRAME_FUNCTION && frame->functiondefineflag;
}
void CheckIndex(Data* index);
void CheckForNumbers(Data* start, Data* end, Data* step);

// The nearest frame, from `frame` outwards, that owns scanned source text.
ParseStruct* TextOwner(ParseStruct* frame);
// The bottom frame of the stack (the block's BASE frame).
ParseStruct* BottomFrame(const Parse& parse);
