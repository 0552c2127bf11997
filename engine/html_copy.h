// The HTML copy: literal page text into the output, each tag cut out, its code blocks run, and
// handed to the tag rewriter.
#pragma once

#include <string>
#include <string_view>

struct Run;
struct TagContext;

// What a stretch of text is: page text, or text that DISPLAY put into the page, whose "<<" and
// ">>" are data, never code.
enum class CopySource { kPage, kDisplay };

// Copies `fixstring` from `fixbeginindex` towards `fixendindex`. 0: copied to the end (or a
// NUL, then *ccur is its position); 1 or 2: a code block starts at *ccur (1 while nothing but
// white space came before it in the run); 5: the page's closing HTML tag was reached.
int fixhtml(Run& run, std::string_view fixstring, long fixbeginindex, long fixendindex, long* ccur,
            CopySource source = CopySource::kPage);
int myfixcom(Run& run, long cbeg, long* cout, CopySource source);
// Rewrites the tag of istring whose name starts at `cbeg`: 0 written (or nothing to write), 1
// the page ends here, 2 commandbuffer holds the tag; *cout where the copy goes on, minus one.
int fixcom(Run& run, long cbeg, long* cout, CopySource source);
// The plain copy of a tag; also the rewriters' way of writing a tag they leave alone.
int PlainCopy(Run& run, const TagContext& tag, long* cout);
