// The code-block reader and the runner of one code block.
#pragma once

#include <string_view>

struct Run;

// Where a code block's text comes from, for the place its errors name: the page file as the site
// names it, and the page text that comes before the text given to the parser (empty when that
// text is the whole page).
struct BlockSource {
  std::string_view file;
  std::string_view before;
};

extern std::string_view lexinputbuffer;  // the page text the block is read from
extern long lexinputindex;               // the reader's position in it
extern long overlaybegin;                // where the block starts (just after "<<")
extern long overlayend;                  // -1, then the last character before ">>"

// Runs the code block of `newinputbuffer` that starts at `overlaybegin`.
void call_parser(Run& run, std::string_view newinputbuffer, BlockSource source = {});
// Runs a block whose text starts at `newinputbuffer` itself (a block inside an HTML tag).
void call_parser_from_fixcom(Run& run, std::string_view newinputbuffer, BlockSource source = {});
// The two halves of call_parser around the parse: the block's fresh scanner and BASE frame, and
// the end-of-block checks that every frame it opened was closed.
void BeginBlock(std::string_view newinputbuffer, BlockSource source = {});
void EndBlock();
// Reads at most max_size - 2 characters of code, appends them to the block's BASE frame text and
// returns how many; 0 once the block's ">>" is reached.
int my_yyinput(int max_size);

int yyparse(Run& run);
