// The code-block reader and the runner of one code block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"

struct Parse;
struct ParseStruct;
struct Run;
struct Variables;

// Where a code block's text comes from, for the place its errors name: the page file as the site
// names it, and the page text that comes before the text given to the parser (empty when that
// text is the whole page).
struct BlockSource {
  std::string_view file;
  std::string_view before;
};

// The source text of the block as read so far, for the error excerpts of yyerror, and where in
// the page the scanner stands, for the place an error names.
class BlockErrorContext : public ParseErrorContext {
 public:
  bool BaseFrameExecuting() const override;
  std::string FunctionName() const override;
  std::string DefiningFunction() const override;
  std::string ExcerptBeforePoint(std::size_t max, bool* at_end) const override;
  std::string Place() const override;
  bool DefinesVariable(std::string_view name) const override;

  void Begin(const Parse& parse, BlockSource from, const Variables* vars);
  // The reader left out page text (a comment): block text from `copied` on is page text from `page` on.
  void Skipped(std::size_t copied, std::size_t page) { skips.emplace_back(copied, page); }
  void FaultAt(std::size_t page) { reader_fault = page; }
  // Where the scanner stands in the block's own text; a frame keeps it from its opening.
  std::size_t Point() const;
  // "opened on line 3" for a point of the block's text; empty outside a page file.
  std::string OpenedAt(std::size_t point) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t BlockPosition(const ParseStruct* base) const;
  std::size_t PagePosition(std::size_t at) const;
  int PageLine(std::size_t at) const;

  const Parse* parse = nullptr;          // the state the block is read with
  const Variables* variables = nullptr;  // the run's, when the block runs in one
  BlockSource source;
  std::vector<std::pair<std::size_t, std::size_t>> skips;  // block text offset, page offset
  std::size_t reader_fault = kNone;
};

// Runs the code block of `newinputbuffer` that starts at `overlaybegin`.
void call_parser(Run& run, std::string_view newinputbuffer, BlockSource source = {});
// Runs a block whose text starts at `newinputbuffer` itself (a block inside an HTML tag).
void call_parser_from_fixcom(Run& run, std::string_view newinputbuffer, BlockSource source = {});
// The two halves of call_parser around the parse: the block's fresh scanner and BASE frame, and
// the end-of-block checks that every frame it opened was closed.
void BeginBlock(Parse& parse, Errors& errors, std::string_view newinputbuffer, BlockSource source = {},
                const Variables* vars = nullptr);
void EndBlock(Parse& parse);
// Reads at most max_size - 2 characters of code, appends them to the block's BASE frame text and
// returns how many; 0 once the block's ">>" is reached.
int my_yyinput(Parse& parse, int max_size);

int yyparse(Run& run);
