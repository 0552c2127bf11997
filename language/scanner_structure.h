// The structural keywords' actions: they push, check and pop parse frames in the scanner itself,
// also in code that does not execute, so that nesting stays matched.
#pragma once

struct Parse;
struct Variables;

bool IsStructuralKeyword(int token);
// Runs the keyword's frame work for the match at `start` of length `len`; returns the token to
// hand to the grammar, or -1 when the keyword yields none.
int StructuralKeyword(Parse& parse, Variables& vars, int token, int start, int len);
