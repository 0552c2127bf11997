// Parse frames: the stack of control-flow frames that the scanner and the grammar share. The
// innermost frame says whether code executes; loops, splices and function calls live here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct Data;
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

struct ParseStruct {
  int type = FRAME_BASE;
  int parentexecuteflag = 1;
  int executeflag = 1;
  int elseflag = 0;
  int doflag = 0;
  int continueflag = 0;
  int functiondefineflag = 0;
  int eqassignflag = 0;              // FUNCTION CALL: the caller's eqassignflag
  ParseStruct* readbufferframe = nullptr;  // WHILE, FOR: the frame whose text the loop re-scans
  bool ownstext = false;             // readbuffer is scanned source text (BASE, EXPAND, FUNCTION CALL)
  std::string readbuffer;            // the frame's source text, or the body being collected
  std::shared_ptr<TokenCache> tokens;  // what the scanner found in readbuffer on earlier passes
  Data* equalbuffer = nullptr;       // SWITCH value; FOR end value or count
  std::string indexbuffer;           // FOR: the loop variable; empty before the first pass
  bool hasindex = false;
  Data* columnindex = nullptr;
  Data* rowindex = nullptr;
  Data* step = nullptr;
  Data* counter = nullptr;
  int stepdown = 0;
  int startcharno = 0;
  int endcharno = 0;
  std::string functionname;
  Data* paramlist = nullptr;
  Data* arglist = nullptr;
  Data* functionreturnstruct = nullptr;
  ParseStruct* next = nullptr;
  std::string whichfunctionname;
  const char* assigntarget = nullptr;  // the name an assignment in progress writes (pooled)
  const char* lastname = nullptr;      // the last name scanned in this frame, and where it ended
  int lastnameend = -1;
};

extern ParseStruct* parsestruct;         // the innermost frame
extern ParseStruct* currentparsestruct;  // the frame the BREAK family walks with
extern short usesameloopflag;            // a loop's text is being re-scanned
extern short countflag;                  // BREAKALL met a SWITCH, WHILE or FOR frame

void PushParseStruct(short newtype);
void PopParseStruct();
const char* ParseFirstName(int type);
const char* ParseLastName(int type);
void ExitYacc();
std::string ParseMissingEndError(const ParseStruct* frame);
std::string ParseMissingStartError(const ParseStruct* frame, short errortype);
[[noreturn]] void ParseEndError(const ParseStruct* frame, short errortype);
[[noreturn]] void ParseErrorString(std::string_view message);
int BreakType(int type);
[[noreturn]] void ParseBreakError(const char* word);
int ReturnType(int type);
[[noreturn]] void ParseReturnError(const char* word);
void ParseStructFunctionAdd(std::string_view addstring);
void ParseStructFunctionEnd();
// 1 while the innermost frame collects a function body (asked for every token).
inline int InFunctionDefinep() {
  return parsestruct && parsestruct->type == FRAME_FUNCTION && parsestruct->functiondefineflag == 1 ? 1 : 0;
}
void CheckIndex(Data* index);
void CheckForNumbers(Data* start, Data* end, Data* step);

// The nearest frame, from `frame` outwards, that owns scanned source text.
ParseStruct* TextOwner(ParseStruct* frame);
// The bottom frame of the stack (the block's BASE frame).
ParseStruct* BottomFrame();
