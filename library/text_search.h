// Text search, cut, replace and paste: at the positions of a found text or at numbered byte
// positions. A keyword ending in X compares with case (`FindStr`, `Cut1`); its twin without
// the X ignores case and is the function with an "A" in front (`AFindStr`, `ACut1`); the bytes
// kept from the text and the new text inserted keep their own case either way.
#pragma once

#include "core/data.h"

// LOCATE: the 1-based position of the times-th occurrence, 0 when there is none. The forms
// with a value count test it first (whole, at least 1).
Data* FindStr(const Data* inputstruct, const Data* findstruct, int times);
Data* AFindStr(const Data* inputstruct, const Data* findstruct, int times);
Data* FindStr3(const Data* inputstruct, const Data* findstruct, const Data* times);
Data* AFindStr3(const Data* inputstruct, const Data* findstruct, const Data* times);
// LOCATER: the same counting occurrences from the right end.
Data* FindStrR(const Data* inputstruct, const Data* findstruct, int times);
Data* AFindStrR(const Data* inputstruct, const Data* findstruct, int times);
Data* FindStrR3(const Data* inputstruct, const Data* findstruct, const Data* times);
Data* AFindStrR3(const Data* inputstruct, const Data* findstruct, const Data* times);

// At byte positions a to b (1-based, b cut to the length).
Data* Cut2(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct);
Data* Mid(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct);
Data* Replace2(const Data* inputstruct, const Data* leftstruct, const Data* rightstruct, const Data* replacestruct);
// New text after the first n bytes (n at least 0).
Data* Paste(const Data* stringstruct, const Data* positionstruct, const Data* pastestruct);

// At the first occurrence.
Data* Cut1(const Data* inputstruct, const Data* cutstruct);
Data* ACut1(const Data* inputstruct, const Data* findstruct);
Data* Replace1(const Data* inputstruct, const Data* findstruct, const Data* replacestruct);
Data* AReplac1(const Data* inputstruct, const Data* findstruct, const Data* replacestruct);
Data* PastBf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* APastBf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* PastAf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* APastAf(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* ChopLeft(const Data* inputstruct, const Data* matchstruct);
Data* AChopLft(const Data* inputstruct, const Data* matchstruct);
Data* ChopRght(const Data* inputstruct, const Data* matchstruct);
Data* AChpRght(const Data* inputstruct, const Data* matchstruct);

// At every occurrence, left to right, never overlapping.
Data* CutAll(const Data* inputstruct, const Data* cutstruct);
Data* ACutAll(const Data* inputstruct, const Data* cutstruct);
Data* ReplaceA(const Data* inputstruct, const Data* cutstruct, const Data* replacestruct);
Data* AReplacA(const Data* inputstruct, const Data* cutstruct, const Data* replacestruct);
Data* PastBAll(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* APastBAl(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* PastAAll(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
Data* APastAAl(const Data* inputstruct, const Data* matchstruct, const Data* pastestruct);
