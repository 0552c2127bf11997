// Table searches: the rows whose cell in one column (or the columns whose cell in one row)
// pass a test against a search value.
#pragma once

#include <string>

#include "core/data.h"
#include "library/comparators.h"

// Specifier of the text searches: a single value only, any value of a list, every value of it.
enum SearchSpecifier { kSearchSingle = 0, kSearchAny = 1, kSearchAll = 2 };

// comp judges a cell against a search value, while specifier, meant to be a SearchSpecifier value,
// settles whether searchstruct is read as one value or as a list of which one or all must pass. It
// is a plain int, so the compiler does not reject a number outside the enum. The column comes as a
// Data value, where DataSearchByColumn takes a ready int. With an equality test for a on column 1,
// the rows (a, 1), (b, 2), (a, 3) give rows 1 and 3.
Data* GeneralColumnSearch(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct, Comparator comp,
                          int specifier);
// The column search turned on its side: the cells along one row are tested and whole columns are
// picked. With a row holding a, b, a and an equality test for a, columns 1 and 3 match.
Data* GeneralRowSearch(const Data* inputtable, const Data* whichrow, const Data* searchstruct, Comparator comp,
                       int specifier);
// Without a specifier, the caller cannot choose between the single, any and all readings here;
// comp is the one thing that varies the test.
Data* GeneralInColumnSearch(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct, Comparator comp);
Data* GeneralInRowSearch(const Data* inputtable, const Data* whichrow, const Data* searchstruct, Comparator comp);
// Comparator is one type for text and number comparators alike, so the compiler does not catch one
// of the wrong kind passed here.
Data* GeneralColumnNumberSearch(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct,
                                Comparator comp);
Data* GeneralRowNumberSearch(const Data* inputtable, const Data* whichrow, const Data* searchstruct, Comparator comp);

// The rows whose cell in the 1-based column passes comp against search; the table is read, not
// changed. New value; empty text when nothing matches.
Data* DataSearchByColumn(const Data* data, int column, const std::string& search, Comparator comp);

// The GETCOL... family (table, column, value).
Data* CSrhExct(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
// The functions of this family share one signature: the test is fixed by which function is called,
// so callers pass neither a comparator nor a specifier. All three parameters have the same type,
// so a column and a value passed in the wrong order still compile.
Data* CSrhNExt(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhAny(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNAny(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhSub(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNSub(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhEnd(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNEnd(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhGE(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhGT(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhLE(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhLT(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhIn(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNIn(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhInSub(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNInSub(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhInEnd(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNInEnd(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNEq(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNNEq(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNGE(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNGT(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNLE(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);
Data* CSrhNLT(const Data* inputtable, const Data* whichcolumn, const Data* searchstruct);

// The GETROW... family (table, row, value).
Data* RSrhExct(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
// Each function of this family has a CSrh function with the same ending, declared in the same
// order. A test added to one family needs a twin in the other to keep the two matched. The answer
// is made of columns, as whichrow names the row whose cells are tested.
Data* RSrhNExt(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhAny(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNAny(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhSub(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNSub(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhEnd(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNEnd(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhGE(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhGT(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhLE(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhLT(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhIn(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNIn(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhInSub(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNInSub(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhInEnd(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNInEnd(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNEq(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNNEq(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNGE(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNGT(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNLE(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
Data* RSrhNLT(const Data* inputtable, const Data* whichrow, const Data* searchstruct);
